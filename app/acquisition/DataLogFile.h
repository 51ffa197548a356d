// The CSV data log: the open log file, its name, its header lines and the formatting of its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

class ScopeState;

// Threads: used by the thread that stores frames and, to close it at a disconnect, by the I/O thread; callers
// hold the control object's lock so that a close never meets a write (rows are written after the scope-state
// lock is released, closes happen under both).
class DataLogFile
{
public:
    // Created on first use, never destroyed.
    static DataLogFile* getInstance();

    // True without opening another when a file is open; false for an empty path or when fopen fails.
    bool open(const std::string& path, const char* mode);
    bool isOpen() const;
    // Closes the stream when open and forgets the path. A failed close (buffered rows lost) is logged.
    void close();
    // Appends the bytes and hands them to the system. False without data or without an open file. A failed
    // write (a full disk) closes the file, ends logging (dataLogState 0) and says so in the log.
    bool write(const std::string& text);
    bool write(const void* bytes, size_t length);
    const std::string& getPath() const { return path; }

private:
    DataLogFile() = default;
    void failWrite();

    std::string path;
    std::FILE* stream = nullptr;
};

// "Qelt_" + local date and time "%d%.2d%.2d_%.2d%.2d%.2d" + ".csv", without the folder; the date part is empty
// when it would not fit 30 characters.
std::string buildDataLogFileName(const std::tm& localTime);
// Opens a new log in the data-log folder named after the local time of nowMicroseconds and sets logStartMs to
// now in milliseconds. An existing file is never overwritten: a log started in the same second gets "_1",
// "_2", … before ".csv". Keeps writing to the open file when one is open. Returns whether a file is open.
bool startDataLog(int64_t& logStartMs);
bool startDataLog(int64_t& logStartMs, int64_t nowMicroseconds);

// The line of scales: time/div, V/div of A (and B for the second generation) and the digital scale.
std::string buildScaleLine(const ScopeState& state);
// The column line, preceded by the scale line when withScaleLine is set.
std::string buildDataLogHeader(const ScopeState& state, bool withScaleLine);
// The time cell of a row: local date and time with ".000," (wallClock), else seconds since logStartMs as
// "%0.6fs,"; a logStartMs of 0 is first set to now.
std::string formatRowTime(int64_t& logStartMs, bool wallClock);
std::string formatRowTime(int64_t& logStartMs, bool wallClock, int64_t nowMicroseconds);
// "%0.6fs," of microseconds / 1 000 000.
std::string formatRelativeTime(int64_t microseconds);
// Values in fixed notation joined by ",", padded with commas to minimumColumns cells.
std::string formatAnalogValues(const float* values, size_t count, unsigned decimals, size_t minimumColumns);
// Bytes as "0x" + lower-case hexadecimal without leading zeros joined by ",", padded like the analog cells.
std::string formatDigitalValues(const uint8_t* values, size_t count, size_t minimumColumns);
// The same cells appended to text.
void appendAnalogValues(std::string& text, const float* values, size_t count, unsigned decimals,
                        size_t minimumColumns);
void appendDigitalValues(std::string& text, const uint8_t* values, size_t count, size_t minimumColumns);
