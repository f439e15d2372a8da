#pragma once

// Announces at start-up that fatal-error reporting is on and ends the process
// on a fatal error. Holds no state; its one static instance exists only so
// that its constructor runs before main.
class Debug {
  public:
    Debug();
    ~Debug();

    // Writes "Fatal error: " and message (nothing for a null pointer) and a
    // line end to the standard output, then exits with status 1.
    [[noreturn]] static void vErrorReport(const char* message);

    static Debug xDebugger;
};
