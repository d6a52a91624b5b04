// What the console program does with command-line arguments: it takes its
// answers on standard input, so the only argument it acts on is a request
// for help; anything else is pointed at the dialogue and ignored.
#pragma once

#include <string>

enum class command_line_action { run_dialogue, show_help };

struct command_line_verdict {
    command_line_action action = command_line_action::run_dialogue;
    std::string note;  // for standard error: why the arguments are ignored
};

command_line_verdict read_command_line(int argc, char const* const* argv);

// The text `poisson --help` prints: the four questions and how to pipe them.
std::string const& help_text();
