#include "recorder/single_instance.h"

#include <QDataStream>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using hlrec::SingleInstance;

class SingleInstanceTest : public QObject {
    Q_OBJECT
    QTemporaryDir runtime_;

private slots:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid());
        // Set before the first test runs; the program started in the last test inherits it through
        // systemEnvironment().
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }

    void hands_the_path_to_the_running_instance()
    {
        SingleInstance running(QStringLiteral("HandOverTest"));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::path_received);

        SingleInstance second(QStringLiteral("HandOverTest"));
        QVERIFY(second.hand_over(QStringLiteral("/tmp/a message.lbr")));
        // The signal may come only once the event loop runs, so the count is polled instead of
        // compared once.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received[0][0].toString(), QStringLiteral("/tmp/a message.lbr"));

        // Without a path the running one is only told to come to the top.
        QVERIFY(second.hand_over(QString()));
        QTRY_COMPARE(received.count(), 2);
        // A null and an empty QString compare equal, so either passes here.
        QCOMPARE(received[1][0].toString(), QString());
    }

    void no_running_instance_takes_nothing()
    {
        SingleInstance alone(QStringLiteral("NobodyListens"));
        QVERIFY(!alone.hand_over(QStringLiteral("/tmp/x.wav"), 200));
    }

    void a_socket_left_behind_is_replaced()
    {
        {
            // The temporary only supplies the path; the empty plain file created there stays on
            // disk when the block closes it, so listen() meets an occupied name.
            QFile stale(SingleInstance(QStringLiteral("Stale")).socket_path());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance running(QStringLiteral("Stale"));
        QVERIFY(running.listen());
    }

    void oversized_or_false_lengths_are_refused()
    {
        SingleInstance running(QStringLiteral("Refuses"));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::path_received);

        QVERIFY(!SingleInstance(QStringLiteral("Refuses"))
                     .hand_over(QString(SingleInstance::MAX_PATH_BYTES + 1, QLatin1Char('a'))));

        QLocalSocket liar;
        liar.connectToServer(running.socket_path());
        QVERIFY(liar.waitForConnected(1000));
        QByteArray message;
        // Announces 2147483647 bytes, but only the five of "short" follow. A listener that waited
        // for the rest would keep the connection open, and the wait for UnconnectedState below
        // would time out.
        QDataStream(&message, QIODevice::WriteOnly) << quint32{0x7fffffff};
        message += "short";
        liar.write(message);
        QVERIFY(liar.waitForBytesWritten(1000));
        QTRY_COMPARE(liar.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);
    }

    // The program itself, started a second time, gives its path to the first and ends.
    void a_second_program_start_hands_over_and_ends()
    {
        // Has to be the name the program itself looks for, or the started process would not find
        // this listener.
        SingleInstance running(QStringLiteral("ClassHarborlarkRecorder"));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::path_received);

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(HLREC_PROGRAM), {QStringLiteral("relative.lbr")});
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 20000);
        // It may have ended already while the hand-over was awaited.
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The child shares this process's working directory, so the relative argument must arrive
        // resolved against it.
        QCOMPARE(received[0][0].toString(), QDir::current().absoluteFilePath(QStringLiteral("relative.lbr")));
    }

    // --record is a documented option, and starts only a new recording, never one with a file.
    void record_option_is_offered_and_takes_no_file()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess help;
        help.setProcessEnvironment(env);
        help.start(QStringLiteral(HLREC_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(10000));
        QVERIFY(QString::fromUtf8(help.readAllStandardOutput()).contains(QStringLiteral("--record")));

        QProcess both;
        both.setProcessEnvironment(env);
        both.start(QStringLiteral(HLREC_PROGRAM), {QStringLiteral("--record"), QStringLiteral("message.lbr")});
        QVERIFY(both.waitForFinished(20000));
        QCOMPARE(both.exitCode(), 2);
        QVERIFY(QString::fromUtf8(both.readAllStandardError()).contains(QStringLiteral("give it no FILE")));
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
