/*
 * Checks next_action() against a written-out table of 24 cells, the four view states listed here
 * crossed with six events. Qt Test runs every_cell_data() first to fill the table, then calls
 * every_cell() once for each row. A changed transition therefore fails under the name of its own
 * cell and leaves the other rows to run.
 */
#include "recorder/state_table.h"

#include <QTest>

using hlrec::Action;
using hlrec::Event;
using hlrec::ViewState;

// addColumn and QFETCH find these enums through Qt's metatype system; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(hlrec::ViewState)
Q_DECLARE_METATYPE(hlrec::Event)
Q_DECLARE_METATYPE(hlrec::Action)

class StateTableTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with every_cell() by the _data suffix, so the two must be renamed
    // together.
    void every_cell_data()
    {
        QTest::addColumn<ViewState>("state");
        QTest::addColumn<Event>("event");
        QTest::addColumn<Action>("action");
        struct Row {
            const char *name;
            ViewState state;
            Event event;
            Action action;
        };
        // Opened leads to FinishToReady from each state, and Stop does nothing in Empty and Ready.
        // An end message finishes only the activity it belongs to: RecordingEnded gives
        // FinishToReady in Recording and StopTimerRefresh elsewhere, while PlaybackEnded gives
        // FinishToReady in Playing and Refresh elsewhere. A new state or event needs its rows
        // added by hand, as nothing here notices a missing cell.
        const Row rows[] = {
            {"empty record", ViewState::Empty, Event::Record, Action::StartRecording},
            {"empty play", ViewState::Empty, Event::Play, Action::Refresh},
            {"empty stop", ViewState::Empty, Event::Stop, Action::Nothing},
            {"empty recording ended", ViewState::Empty, Event::RecordingEnded, Action::StopTimerRefresh},
            {"empty playback ended", ViewState::Empty, Event::PlaybackEnded, Action::Refresh},
            {"empty opened", ViewState::Empty, Event::Opened, Action::FinishToReady},
            {"ready record", ViewState::Ready, Event::Record, Action::StartRecording},
            {"ready play", ViewState::Ready, Event::Play, Action::StartPlayback},
            {"ready stop", ViewState::Ready, Event::Stop, Action::Nothing},
            // A late end message never starts a new recording or playback.
            {"ready recording ended", ViewState::Ready, Event::RecordingEnded, Action::StopTimerRefresh},
            {"ready playback ended", ViewState::Ready, Event::PlaybackEnded, Action::Refresh},
            {"ready opened", ViewState::Ready, Event::Opened, Action::FinishToReady},
            {"recording record", ViewState::Recording, Event::Record, Action::FinishToReady},
            {"recording play", ViewState::Recording, Event::Play, Action::Refresh},
            {"recording stop", ViewState::Recording, Event::Stop, Action::StopRecording},
            {"recording ended", ViewState::Recording, Event::RecordingEnded, Action::FinishToReady},
            {"recording playback ended", ViewState::Recording, Event::PlaybackEnded, Action::Refresh},
            {"recording opened", ViewState::Recording, Event::Opened, Action::FinishToReady},
            {"playing record", ViewState::Playing, Event::Record, Action::Refresh},
            {"playing play", ViewState::Playing, Event::Play, Action::FinishToReady},
            {"playing stop", ViewState::Playing, Event::Stop, Action::StopPlayback},
            {"playing recording ended", ViewState::Playing, Event::RecordingEnded, Action::StopTimerRefresh},
            {"playback ended", ViewState::Playing, Event::PlaybackEnded, Action::FinishToReady},
            {"playing opened", ViewState::Playing, Event::Opened, Action::FinishToReady},
        };
        // Values go in by position, so their order must match the addColumn calls above.
        for (const Row &row : rows)
            QTest::newRow(row.name) << row.state << row.event << row.action;
    }

    void every_cell()
    {
        // The variable name doubles as the column name, so it must match the string given to
        // addColumn.
        QFETCH(ViewState, state);
        QFETCH(Event, event);
        QFETCH(Action, action);
        QCOMPARE(hlrec::next_action(state, event), action);
    }
};

// No application object is created, as the lookup is a plain function call that needs no event
// loop.
QTEST_APPLESS_MAIN(StateTableTest)
#include "state_table_test.moc"
