// GLib and GStreamer keep allocations until the process ends, some in threads of their pools
// that are still winding down at exit; the leaks tracer checks this program's buffers instead.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\n";
}
