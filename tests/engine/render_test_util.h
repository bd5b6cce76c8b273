/*
 * Runs the renderer through the shell inside a chosen folder, with every argument single-quoted.
 * Its standard output is read through a pipe, and its standard error is sent to a file and read
 * back after the process ends.
 */
#pragma once
// Runs the renderer as a user would, in a folder of one's choosing, and keeps what it said.
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "OsFiles.h"
#include "TTempDir.h"

inline const std::string Render = std::string(TOMERIA_BINARY_DIR) + "/tomeria-render";
inline const std::string ShippedDescriptor = std::string(TOMERIA_BINARY_DIR) + "/data/data/intro.ini";

struct TResult {
    // Stays -1 when the pipe could not be opened or the shell did not exit normally.
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
inline std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs tomeria-render in a folder with the given arguments.
inline TResult RunRender(const std::vector<std::string>& args, const std::string& cwd = ".",
                  const std::string& program = Render) {
    // One static folder serves all calls, so each run overwrites the same stderr file.
    static const TTempDir errDir;
    const std::string errFile = errDir.Os("stderr");
    std::string command = "cd " + Quote(cwd) + " && " + Quote(program);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    command += " 2>" + Quote(errFile);
    TResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.Out.append(buffer, n);
    const int status = pclose(pipe);
    result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Err = ReadWholeFile(errFile).value_or("");
    return result;
}
