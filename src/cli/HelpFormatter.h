#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace trisep
{
/** CLI11's help, wrapped to a width: descriptions wrap at word boundaries into the description
    column, the option column stays aligned, and the description, usage and footer lines wrap
    too (a footer line's continuation indented two more than the line). A word longer than the
    width stands on its own line. */
class HelpFormatter final : public CLI::Formatter
{
public:
    /** Help `width` columns wide; the option column narrows on narrow terminals. */
    explicit HelpFormatter (int width);

    /** The columns of the terminal on stdout, or 80 when stdout is not a terminal. */
    static int terminalWidth();

    /** `text` wrapped at word boundaries into lines of at most `width` columns, the first
        prefixed by `firstIndent`, the others by `indent`; a line break in `text` is kept. */
    static std::string wrap (const std::string& text, int width, const std::string& firstIndent,
                             const std::string& indent);

    std::string make_option (const CLI::Option* opt, bool isPositional) const override;
    std::string make_subcommand (const CLI::App* sub) const override;
    std::string make_description (const CLI::App* app) const override;
    std::string make_usage (const CLI::App* app, std::string name) const override;
    std::string make_footer (const CLI::App* app) const override;

private:
    std::string column (const std::string& name, const std::string& description) const;

    int width;
};
} // namespace trisep
