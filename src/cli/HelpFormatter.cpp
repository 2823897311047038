/*
 * Lays out CLI11 help text to a terminal width. Each override takes CLI11's own text or pieces and
 * passes them through wrap, which fills lines greedily, word by word. Options and subcommands go
 * through column, which puts the name from column 2 and the description from the option column,
 * CLI11's column_width set in the constructor. The width never goes below 20, and the option
 * column scales with it.
 */
#include "cli/HelpFormatter.h"

#include "cli/Console.h"

#include <algorithm>
#include <sstream>

namespace trisep
{
namespace
{
/** Narrower terminals get a narrower option column, so that descriptions keep some room. */
int columnWidthFor (int width)
{
    // Three eighths of the width, kept between 16 and 30: 80 columns give 30, and 48 give 18.
    return std::clamp (width * 3 / 8, 16, 30);
}
} // namespace

HelpFormatter::HelpFormatter (int columns) : width (std::max (columns, 20))
{
    column_width ((std::size_t)columnWidthFor (width));
}

int HelpFormatter::terminalWidth()
{
    const int columns = console::isTerminal (stdout) ? console::columns (stdout) : 0;
    // Falls back to 80 when stdout is not a terminal or columns reports 0.
    return columns > 0 ? columns : 80;
}

std::string HelpFormatter::wrap (const std::string& text, int columns,
                                 const std::string& firstIndent, const std::string& indent)
{
    std::string out = firstIndent, line;
    // room is the number of columns left for words on the current line after its indent.
    int room = columns - (int)firstIndent.size();
    auto flush = [&] (bool last)
    {
        // Each break starts the next line with indent; the last line gets no trailing newline.
        out += line + (last ? "" : "\n" + indent);
        line.clear();
        room = columns - (int)indent.size();
    };
    std::istringstream paragraphs (text);
    std::string paragraph;
    bool firstParagraph = true;
    while (std::getline (paragraphs, paragraph))
    {
        // Each newline in text ends the current line, even after an empty paragraph, so blank
        // lines are kept.
        if (!firstParagraph)
            flush (false);
        firstParagraph = false;
        std::istringstream words (paragraph);
        for (std::string word; words >> word;)
        {
            // A word moves to a new line only when the line already holds a word, so an overlong
            // word stands alone. With room 10, the line "help" plus "options" needs 4 + 1 + 7 =
            // 12, so it breaks.
            if (!line.empty() && (int)(line.size() + 1 + word.size()) > room)
                flush (false);
            line += (line.empty() ? "" : " ") + word;
        }
    }
    flush (true);
    return out;
}

std::string HelpFormatter::column (const std::string& name, const std::string& description) const
{
    // As CLI11 lays it out: the name from column 2, the description from the option column, on
    // the name's line when the name leaves room before it; a name wider than the terminal wraps
    // too, its continuation indented.
    const int at = (int)get_column_width();
    auto out = wrap (name, width, "  ", "    ");
    if (!description.empty())
    {
        // The description shares the name's line only when the name fits on one line and ends
        // before the column: with the column at 30, a 12-character name gets 18 spaces of padding.
        const bool sameLine = out.find ('\n') == std::string::npos && (int)out.size() < at;
        out += sameLine ? std::string ((size_t)(at - (int)out.size()), ' ')
                        : "\n" + std::string ((size_t)at, ' ');
        const std::string indent ((size_t)at, ' ');
        // Every line is wrapped with the column's indent, and the first indent is then cut off,
        // since the padding above has already reached that column.
        out += wrap (description, width, indent, indent).substr ((size_t)at);
    }
    return out + "\n";
}

std::string HelpFormatter::make_option (const CLI::Option* opt, bool isPositional) const
{
    return column (make_option_name (opt, isPositional) + make_option_opts (opt),
                   make_option_desc (opt));
}

std::string HelpFormatter::make_subcommand (const CLI::App* sub) const
{
    return column (sub->get_display_name (true), sub->get_description());
}

std::string HelpFormatter::make_description (const CLI::App* app) const
{
    const auto text = CLI::Formatter::make_description (app);
    return text.empty() ? text : wrap (text, width, {}, {}) + "\n";
}

std::string HelpFormatter::make_usage (const CLI::App* app, std::string name) const
{
    auto text = CLI::Formatter::make_usage (app, std::move (name));
    // Trailing newlines from CLI11 are dropped so that wrap does not turn them into blank lines;
    // exactly one is added back.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return wrap (text, width, {}, "  ") + "\n";
}

std::string HelpFormatter::make_footer (const CLI::App* app) const
{
    const auto footer = app->get_footer();
    if (footer.empty())
        return {};
    std::istringstream lines (footer);
    std::string out;
    for (std::string line; std::getline (lines, line);)
    {
        // Each footer line keeps its own leading spaces, and its continuation lines are indented
        // two more.
        const auto indent = line.substr (0, line.find_first_not_of (' '));
        out += wrap (line.substr (indent.size()), width, indent, indent + "  ") + "\n";
    }
    return out;
}
} // namespace trisep
