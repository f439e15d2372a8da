#pragma once

// Processor time of this process in seconds, with millisecond resolution.
// Every reported time and every time limit of the system is a difference of
// two of these readings.
double timerSeconds();
