// Scanning .geo text with the tokens of Gmsh's own lexer: identifiers,
// "..." and '...' strings (no escapes), // and /* */ comments.
#include "geo_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "prep_error.h"
#include "regular_file.h"

namespace prep {

namespace {

namespace fs = std::filesystem;

// A String's text is what stands between the quotes, so a quoted ";" differs from a Symbol ";"
// only by its kind.
struct Token {
    enum Kind { Word, String, Number, Symbol } kind;
    std::string text;
    int line = 0;
};

bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One pass over the text in which each branch moves `i` forward, so the loop ends on any input.
// Comments and white space yield no token, but their newlines still count, which keeps reported
// line numbers right.
std::vector<Token> tokenize(const std::string& text)
{
    // These are kept whole so that a test for "=" does not match the start of "==", and ">>"
    // arrives as one token.
    static const std::set<std::string> pairs = {
        "+=", "-=", "*=", "/=", "++", "--", "==", "!=", "<=", ">=", ">>", "<<", "||", "&&", "::"};
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i += 2;
            while (i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/')) line += text[i++] == '\n';
            // An unclosed comment leaves `i` at n, so this step goes past the end; the outer `i <
            // n` test then stops the scan.
            i += 2;
        } else if (c == '"' || c == '\'') {
            // The line is taken before the loop below advances it, so a string spanning several
            // lines is reported where it opens.
            Token t{Token::String, "", line};
            for (++i; i < n && text[i] != c; ++i) {
                line += text[i] == '\n';
                t.text += text[i];
            }
            ++i;
            out.push_back(std::move(t));
        } else if (word_start(c)) {
            std::size_t start = i;
            while (i < n && word_char(text[i])) ++i;
            out.push_back({Token::Word, text.substr(start, i - start), line});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            // Numbers only need to be skipped whole, so that "1e5" yields no word.
            std::size_t start = i;
            // A sign belongs to the number only right after e or E: "1e-5" is one token, while
            // "1-5" gives "1", "-" and "5". The first character is never a sign here, so text[i -
            // 1] stays inside the number.
            while (i < n && (word_char(text[i]) || text[i] == '.' ||
                             ((text[i] == '+' || text[i] == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E'))))
                ++i;
            out.push_back({Token::Number, text.substr(start, i - start), line});
        } else {
            std::size_t len = i + 1 < n && pairs.count(text.substr(i, 2)) ? 2 : 1;
            out.push_back({Token::Symbol, text.substr(i, len), line});
            i += len;
        }
    }
    return out;
}

// An index past the end gives false, so callers may look ahead at i + 1 or i + 2 without checking
// the size first.
bool is_symbol(const std::vector<Token>& t, std::size_t i, std::initializer_list<const char*> any)
{
    if (i >= t.size() || t[i].kind != Token::Symbol) return false;
    return std::any_of(any.begin(), any.end(), [&](const char* s) { return t[i].text == s; });
}

// Files Gmsh reads as data rather than as script text.
bool data_file(const fs::path& p)
{
    static const std::set<std::string> data = {".msh", ".step", ".stp", ".brep", ".brp", ".iges",
                                               ".igs", ".stl",  ".vtk", ".med",  ".unv", ".mesh"};
    std::string ext = p.extension().string();
    // The table holds lower-case endings, so "PART.STEP" has to become ".step" before the lookup.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return data.count(ext) > 0;
}

// Each phrase completes a message that starts with the word itself, as in "model.geo:12: System
// runs a program". The lookup is by whole word and case-sensitive.
const std::map<std::string, std::string>& forbidden_words()
{
    static const std::map<std::string, std::string> words = {
        {"System", "runs a program"},
        {"SystemCall", "runs a program"},
        {"NonBlockingSystemCall", "runs a program"},
        {"OnelabRun", "runs a program"},
        {"Save", "writes a file"},
        {"Print", "writes a file"},
        {"DeleteFile", "deletes a file"},
        {"RenameFile", "renames a file"},
        {"CreateDir", "creates a folder"},
        {"Exit", "ends the program reading the model"},
    };
    return words;
}

// Walks the model and the files it names depth first and stops at the first finding. One object
// serves one walk, because the recursive calls share `visited_`.
class Scanner {
public:
    explicit Scanner(bool commands_allowed) : commands_allowed_(commands_allowed) {}

    // `reader` is "" for the model, else "FILE:LINE: Include" of the file
    // that reads this one.
    std::optional<std::string> scan(const fs::path& file, const std::string& reader = "")
    {
        // Comes before the data-file return and before the open, so merged meshes are tested too
        // and opening a FIFO cannot block.
        refuse_irregular(file, reader);
        if (data_file(file)) return std::nullopt;
        std::error_code ec;
        // Resolves different spellings of one path, such as "a.geo" and "sub/../a.geo", to one
        // key; on an error the path serves as written.
        fs::path key = fs::weakly_canonical(file, ec);
        if (ec) key = file;
        // The key goes in before the file is scanned, so two files that include each other end the
        // recursion instead of repeating it.
        if (!visited_.insert(key).second) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            // The model itself must be readable; a missing include is Gmsh's to report.
            if (visited_.size() == 1) throw PrepError("cannot read " + file.string());
            return std::nullopt;
        }
        std::stringstream text;
        text << in.rdbuf();
        const std::vector<Token> t = tokenize(text.str());

        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind != Token::Word) continue;
            const std::string& w = t[i].text;
            auto at = [&](const std::string& what) {
                return file.string() + ":" + std::to_string(t[i].line) + ": " + what;
            };
            // Print.Width = ..., Save = 1;, Macro Save: options and names, not commands.
            if (i > 0 && is_symbol(t, i - 1, {"."})) continue;
            if (i > 0 && t[i - 1].kind == Token::Word &&
                (t[i - 1].text == "Macro" || t[i - 1].text == "Function" || t[i - 1].text == "Call"))
                continue;
            if (is_symbol(t, i + 1, {"=", "+=", "-=", "*=", "/=", ".", "[", "++", "--"})) continue;

            auto word = forbidden_words().find(w);
            if (word != forbidden_words().end()) {
                // Only the report is skipped: the walk goes on, so that Include and Merge targets
                // still pass refuse_irregular.
                if (commands_allowed_) continue;
                return at(w + " " + word->second);
            }

            if ((w == "Printf" || w == "Sprintf") && !commands_allowed_) {
                std::size_t j = i + 1;
                if (!is_symbol(t, j, {"("})) continue;
                // Finds the parenthesis that closes the call. In `Printf("%g", f(1)) > "log"`
                // depth runs 1, 2, 1, 0 and `j` stops just before ">". A ">" inside the
                // parentheses is thus taken as a comparison, and if they never close, `j` ends at
                // t.size() and nothing matches.
                for (int depth = 0; j < t.size(); ++j) {
                    if (is_symbol(t, j, {"("})) ++depth;
                    if (is_symbol(t, j, {")"}) && --depth == 0) break;
                }
                if (is_symbol(t, j + 1, {">", ">>"})) return at(w + " with " + t[j + 1].text + " writes a file");
                continue;
            }

            if (w == "Include" || w == "Merge" || w == "MergeWithBoundingBox") {
                // Only a single literal followed at once by ";" counts as a written-out name;
                // `Merge StrCat("a", "b");` is computed, because a Word follows Merge.
                if (i + 1 >= t.size() || t[i + 1].kind != Token::String || !is_symbol(t, i + 2, {";"})) {
                    if (commands_allowed_) continue;
                    return at(w + " of a computed file name, whose content cannot be checked");
                }
                // Gmsh reads a relative name from the including file's folder.
                fs::path target(t[i + 1].text);
                // For "dir/m.geo", an Include of "sub/a.geo" becomes "dir/sub/a.geo"; an absolute
                // name is kept.
                if (target.is_relative()) target = file.parent_path() / target;
                // The location, such as "m.geo:3: Include", is passed down as `reader`, which also
                // marks the target as not being the model. A finding in the target is returned
                // unchanged, so it names the inner file and line.
                if (auto found = scan(target, at(w))) return found;
            }
        }
        return std::nullopt;
    }

private:
    // A missing include is left for Gmsh to report; anything that exists
    // but is not a regular file never reaches it.
    static void refuse_irregular(const fs::path& file, const std::string& reader)
    {
        std::error_code ec;
        // Applies to included files only: a missing model goes on to the test below.
        if (!reader.empty() && !fs::exists(file, ec)) return;
        if (std::optional<std::string> problem = regular_file_problem(file.string()))
            throw PrepError(reader.empty() ? *problem : reader + " of " + *problem);
    }

    const bool commands_allowed_;
    // Grows through the whole walk and is never cleared; a size of 1 therefore means that the
    // model itself is being read.
    std::set<fs::path> visited_;
};

}  // namespace

std::optional<std::string> find_unsafe_geo_command(const std::string& path, bool commands_allowed)
{
    // A new Scanner for each call starts with no visited files, and the default empty `reader`
    // marks `path` as the model.
    return Scanner(commands_allowed).scan(path);
}

}  // namespace prep
