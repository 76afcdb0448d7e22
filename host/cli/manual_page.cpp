/*
 * Builds a roff page as one string by walking the command tree and asking CLI11 for each command's
 * options. Shown picks the options and Entries formats them, with OptionTag for the head and
 * OptionText for the body; both read the value type through ValueOf. Escaping is done on the
 * pieces, before fonts and macros are added, because RoffText run over finished markup would turn
 * its backslashes into printed ones.
 */
#include "host/cli/manual_page.h"

#include <cctype>
#include <sstream>

#include "host/cli/command_tree.h"

namespace morvane::host {
namespace {

// Takes plain text, not markup: "--help" becomes \fB\-\-help\fR. The closing \fR returns to roman,
// whatever font was set before.
std::string Bold(const std::string& text) {
    return "\\fB" + RoffText(text) + "\\fR";
}

std::string Italic(const std::string& text) {
    return "\\fI" + RoffText(text) + "\\fR";
}

// The options and arguments the help shows: hidden ones have no group.
// The commands' own --help is said once for all of them.
std::vector<const CLI::Option*> Shown(const CLI::App& command, bool positional) {
    // The program itself has no parent, so its --help stays in the list: help is then null and
    // equals no option.
    const CLI::Option* help = command.get_parent() != nullptr ? command.get_help_ptr() : nullptr;
    return command.get_options([positional, help](const CLI::Option* option) {
        return option != help && !option->get_group().empty() &&
               option->get_positional() == positional;
    });
}

// "INT:INT in [1 - 240]" -> value "INT", rule "INT in [1 - 240]";
// "TEXT:{signed,offset}" -> choices "signed", "offset".
struct ValueText {
    std::string value;
    std::string rule;
    std::vector<std::string> choices;
};

ValueText ValueOf(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // Only the first colon splits, so later ones stay in the rule. Without a colon, substr takes
    // the whole name as the value.
    const std::size_t colon = type.find(':');
    ValueText text{
        type.substr(0, colon), colon == std::string::npos ? "" : type.substr(colon + 1), {}};
    if (text.rule.size() >= 2 && text.rule.front() == '{' && text.rule.back() == '}') {
        std::stringstream list(text.rule.substr(1, text.rule.size() - 2));
        for (std::string choice; std::getline(list, choice, ',');) {
            text.choices.push_back(choice);
        }
        // Cleared so that OptionText does not repeat the choices, which OptionTag shows.
        text.rule.clear();
    }
    // An optional value is shown in brackets by the tag itself.
    if (text.value.size() >= 2 && text.value.front() == '[' && text.value.back() == ']') {
        text.value = text.value.substr(1, text.value.size() - 2);
    }
    return text;
}

// Short names come before long ones: the names o and output with the value DIR give "-o, --output
// DIR". A flag takes no items, so its tag ends after the names.
std::string OptionTag(const CLI::Option& option) {
    std::string tag;
    for (const std::string& name : option.get_snames()) {
        tag += (tag.empty() ? "" : ", ") + Bold("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        tag += (tag.empty() ? "" : ", ") + Bold("--" + name);
    }
    if (option.get_items_expected_max() > 0) {
        const ValueText value = ValueOf(option);
        std::string shown;
        for (const std::string& choice : value.choices) {
            // "\:" lets a long list of choices break after a bar.
            shown += (shown.empty() ? "" : "|\\:") + Italic(choice);
        }
        // Without choices, the tag shows the name of the value type.
        if (shown.empty()) {
            shown = Italic(value.value);
        }
        tag += option.get_items_expected_min() == 0 ? " [" + shown + "]" : " " + shown;
    }
    return tag;
}

// Empty text stays empty, so a missing description does not leave a lone full stop.
std::string Sentence(std::string text) {
    if (!text.empty() && text.back() != '.') {
        text += '.';
    }
    return text;
}

// The parts are joined as plain text and escaped once at the end, so a hyphen in a default is
// escaped too. "Output folder" with the default "out" gives "Output folder. Default: out."
std::string OptionText(const CLI::Option& option) {
    std::string text = Sentence(option.get_description());
    const ValueText value = ValueOf(option);
    if (!value.rule.empty()) {
        text += " Values: " + value.rule + ".";
    }
    if (!option.get_default_str().empty()) {
        text += " Default: " + option.get_default_str() + ".";
    }
    if (option.get_required()) {
        text += " Required.";
    }
    return RoffText(text);
}

// The .B request covers only its own line, so the program's name is bold and the path on the next
// line is not. An argument that is not required gets brackets, as in "play [OPTIONS] [AUDIO]".
std::string Synopsis(const std::string& path, const CLI::App& command, const std::string& program) {
    std::string line =
        ".B " + RoffText(program) + "\n" + RoffText(path) + " [" + Italic("OPTIONS") + "]";
    for (const CLI::Option* argument : Shown(command, true)) {
        const std::string name = Italic(argument->get_name(true));
        line += argument->get_required() ? " " + name : " [" + name + "]";
    }
    // The break keeps the next command's synopsis from being filled into this line.
    return line + "\n.br\n";
}

std::string Entries(const std::vector<const CLI::Option*>& options, bool positional) {
    std::string text;
    for (const CLI::Option* option : options) {
        // .TP takes the next input line as the tag and the text after it as the indented body, so
        // a tag must not contain a newline.
        text += ".TP\n";
        text += (positional ? Italic(option->get_name(true)) : OptionTag(*option)) + "\n";
        text += OptionText(*option) + "\n";
    }
    return text;
}

}  // namespace

std::string RoffText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare hyphen may be typeset as a typographic one, which breaks searching for an
            // option or copying it.
            out += "\\-";
        } else if (c == '\n') {
            // A request has to stand on a line of its own, hence the newline on both sides of .br.
            out += "\n.br\n";
        } else {
            out += c;
        }
    }
    // A line starting with "." or "'" would be read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) {
        // \& prints nothing; it only keeps the character from being the first on the line.
        out.insert(0, "\\&");
    }
    return out;
}

std::string ManualPage(const CLI::App& app, const std::string& version,
                       const std::vector<std::string>& description,
                       const std::vector<ManualSection>& sections) {
    const std::string program = app.get_name();
    std::string upper = program;
    for (char& c : upper) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::vector<CommandNode> commands = CommandTree(app);

    // The NAME line wants a phrase, not a sentence: "Draws sound." becomes "draws sound".
    // DESCRIPTION below uses the unchanged text.
    std::string summary = app.get_description();
    if (!summary.empty()) {
        summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
        if (summary.back() == '.') {
            summary.pop_back();
        }
    }

    std::string page =
        ".\\\" Written by `" + program + " --manual` from the program's own command line.\n";
    // The arguments are title, section, date, source and manual. The date is left empty, so the
    // page does not depend on the day it is written.
    page += ".TH " + upper + " 1 \"\" \"" + RoffText(program + " " + version) +
            "\" \"User Commands\"\n";
    page += ".SH NAME\n" + RoffText(program) + " \\- " + RoffText(summary) + "\n";

    page += ".SH SYNOPSIS\n";
    // A command that only groups others has no synopsis of its own.
    for (const CommandNode& node : commands) {
        if (node.children.empty()) {
            page += Synopsis(node.path, *node.command, program);
        }
    }
    page += ".B " + RoffText(program) + "\n[" + Italic("OPTIONS") + "]\n";

    page += ".SH DESCRIPTION\n" + RoffText(Sentence(app.get_description())) + "\n";
    for (const std::string& paragraph : description) {
        page += ".PP\n" + RoffText(paragraph) + "\n";
    }
    // Stands in for the --help entries that Shown leaves out of the commands.
    page += ".PP\nEach command takes " + Bold("--help") + ".\n";

    page += ".SH OPTIONS\n" + Entries(Shown(app, false), false);

    page += ".SH COMMANDS\n";
    for (const CommandNode& node : commands) {
        page += ".SS " + RoffText(node.path) + "\n";
        page += RoffText(Sentence(node.command->get_description())) + "\n";
        if (!node.children.empty()) {
            std::string names;
            for (const CLI::App* child : node.children) {
                // The full path, as in "settings check", matches the heading of the child's own
                // subsection further down.
                names += (names.empty() ? "" : ", ") + Bold(node.path + " " + child->get_name());
            }
            page += ".PP\nIts commands: " + names + ".\n";
        }
        page += Entries(Shown(*node.command, true), true);
        page += Entries(Shown(*node.command, false), false);
    }

    for (const ManualSection& section : sections) {
        // The title goes in unescaped, so it must hold nothing that roff would interpret.
        page += ".SH " + section.title + "\n";
        if (!section.text.empty()) {
            page += RoffText(section.text) + "\n";
        }
        for (const ManualSection::Entry& entry : section.entries) {
            page += ".TP\n" + Bold(entry.tag) + "\n" + RoffText(entry.text) + "\n";
        }
    }
    return page;
}

}  // namespace morvane::host
