/*
 * Turns what is typed on standard input into a folder name and whole numbers. The folder is read
 * first, as a line; words left over on that line are kept in the object and served before anything
 * further is read from standard input. Numbers are then parsed strictly, word by word.
 */
#include "answer_input.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string trimmed(std::string const& line)
{
    auto const first = line.find_first_not_of(" \t\r\v\f");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t\r\v\f") - first + 1);
}

// Whether `text` is nothing but whole-number words: answers typed ahead.
bool only_answers(std::string const& text)
{
    // Signs are allowed, so "2 5 0 -1" qualifies, while "mesh 2", a lone "-" and an empty text do
    // not.
    std::istringstream words(text);
    std::string word;
    bool any = false;
    while (words >> word) {
        std::size_t const digits = word[0] == '+' || word[0] == '-' ? 1 : 0;
        if (digits == word.size() || word.find_first_not_of("0123456789", digits) != std::string::npos) return false;
        any = true;
    }
    return any;
}

}  // namespace

std::string general_table_problem(std::string const& folder)
{
    std::string const path = folder + "/general.txt";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "cannot open " + path + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return path + " is " + (S_ISDIR(info.st_mode) ? "a directory" : "not a regular file") + ", not a table file";
    // Opening is the real test of read permission. O_NONBLOCK keeps the call from hanging should
    // the path have become a FIFO since the stat.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
    ::close(fd);
    return "";
}

bool answer_input::next_folder(std::string& folder)
{
    std::string line;
    do {
        if (!std::getline(std::cin, line)) return false;
    } while (trimmed(line).empty());
    line = trimmed(line);
    // The whole line is tried first, so a folder called "my mesh 2" wins over a folder "my"
    // followed by answers.
    if (general_table_problem(line).empty()) {
        folder = line;
        return true;
    }
    std::istringstream words(line);
    std::string first, rest;
    words >> first;
    std::getline(words, rest);
    // Neither the line nor its first word names a folder: the line is the
    // folder's whole name, to be reported as typed, unless the rest of it
    // are answers typed ahead.
    if (!general_table_problem(first).empty() && !only_answers(rest)) {
        folder = line;
        return true;
    }
    folder = first;
    rest_of_folder_line.str(rest);
    // str() leaves the stream's state flags alone, so an end-of-file flag from earlier reading
    // would make the next extraction fail.
    rest_of_folder_line.clear();
    return true;
}

bool answer_input::next_word(std::string& word)
{
    if (rest_of_folder_line >> word) return true;
    return static_cast<bool>(std::cin >> word);
}

whole_answer next_whole_number(answer_input& input, int& value, std::string& word)
{
    if (!input.next_word(word)) return whole_answer::end_of_input;
    char const* first = word.data();
    char const* const last = word.data() + word.size();
    bool const plus = first != last && *first == '+';  // from_chars takes only '-'
    if (plus) ++first;
    char const* const digits = !plus && first != last && *first == '-' ? first + 1 : first;
    // Requires a digit after at most one sign, which refuses "+-5" and a lone "-".
    if (digits == last || !std::isdigit(static_cast<unsigned char>(*digits))) return whole_answer::not_whole;
    auto const [end, error] = std::from_chars(first, last, value);
    // Tested before the range error: a number too large for int is consumed to its last digit and
    // reported as out of range, but with a letter behind it it is not whole.
    if (end != last) return whole_answer::not_whole;
    if (error == std::errc::result_out_of_range) return whole_answer::out_of_range;
    if (error != std::errc()) return whole_answer::not_whole;
    return whole_answer::ok;
}
