#pragma once

#include <ctime>

// The OLE Automation date (days since 30 December 1899 plus the fraction of the day) of a
// moment, in local time: the form a link keeps its file's modification time in.
double OleDateFromTime(std::time_t t);
