// The words a user types at the console's prompts, in order. The folder's
// answer is a whole line when that line names an input folder (folder names
// may hold blanks); otherwise answers are words, so answers typed ahead on
// one line keep working.
#pragma once

#include <sstream>
#include <string>

class answer_input {
public:
    // The folder answer: the next non-blank line, trimmed, when it names a
    // folder holding general.txt; else that line's first word, and the rest of
    // the line is served to the following answers, when the first word names
    // such a folder or the rest are whole numbers; else the whole line (a
    // missing folder whose name has blanks). False at end of input.
    bool next_folder(std::string& folder);

    // The next whitespace-delimited word. False at end of input.
    bool next_word(std::string& word);

private:
    std::istringstream rest_of_folder_line;
};

// "" when `folder` holds a general.txt that is a regular file we can open,
// else the reason, naming the path. A directory would open on Linux and
// then fail to read, and a FIFO would block the run.
std::string general_table_problem(std::string const& folder);

// Reading a whole-number answer: the word, and whether it is an int written
// in plain decimal digits ("3.7", "1e30", "0x1" and "7abc" are not).
enum class whole_answer { ok, end_of_input, not_whole, out_of_range };
whole_answer next_whole_number(answer_input& input, int& value, std::string& word);
