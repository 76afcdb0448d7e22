/*
 * Writes a bash completion script from the CLI11 description of a command line.
 * BashCompletionScript walks the subcommands and their visible options, KindOf sorts each option
 * by what its value can be, and the results gather as a list of option names per command and, in
 * ValueArms, as patterns grouped by value. The script is then put together as text around two case
 * statements, one that selects the option list and one that completes a value. The app must have
 * its name, commands and options before the call, since the text is a snapshot of them.
 */
#include "host/cli/bash_completion.h"

#include <map>
#include <vector>

namespace morvane::host {
namespace {

// What follows an option on the command line, as completion sees it.
struct ValueKind {
    // Typed: a value with nothing to offer (a number, a size, a colour).
    enum Kind { None, Typed, Choices, Files } kind = None;
    std::string choices;  // space-separated, for Choices
};

ValueKind KindOf(const CLI::Option& option) {
    // A flag, or an option whose value may be left out (play --capture):
    // the next word is not its value for certain.
    if (option.get_items_expected_min() == 0) {
        return {};
    }
    const std::string type = option.get_type_name();
    // A fixed set of values shows up in the type name as a list in braces: "TEXT:{png,jpeg}" gives
    // "png,jpeg" here. Without an opening brace the second search finds nothing either.
    if (const std::size_t open = type.find('{'), close = type.find('}', open);
        open != std::string::npos && close != std::string::npos) {
        std::string choices = type.substr(open + 1, close - open - 1);
        // compgen -W splits its word list at blanks, not at commas.
        for (char& c : choices) {
            if (c == ',') {
                c = ' ';
            }
        }
        return {ValueKind::Choices, choices};
    }
    // CLI11 names a plain string value TEXT; every other value has a type
    // name of its own (INT, FLOAT, RATE, WxH, COLOUR, ...) and is no path.
    if (type == "TEXT" || type.rfind("FILE", 0) == 0) {
        return {ValueKind::Files, {}};
    }
    return {ValueKind::Typed, {}};
}

// CLI11 keeps names without their dashes, so they are put back here. An option with a short and a
// long name yields both, and each gets its own pattern.
std::vector<std::string> NamesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) {
        names.push_back("-" + name);
    }
    for (const std::string& name : option.get_lnames()) {
        names.push_back("--" + name);
    }
    return names;
}

std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : separator) + word;
    }
    return text;
}

// "command option" patterns of one case arm, by what the value is.
struct ValueArms {
    // Options that share a choice list share one case arm. The map is sorted by that list, so the
    // same command line gives the same script.
    std::map<std::string, std::vector<std::string>> choices;  // choice list -> patterns
    std::vector<std::string> files;
    std::vector<std::string> typed;
};

// The visible options of a command (hidden ones have an empty group).
std::vector<const CLI::Option*> VisibleOptions(const CLI::App& command) {
    return command.get_options([](const CLI::Option* option) {
        return option->nonpositional() && !option->get_group().empty();
    });
}

}  // namespace

std::string BashCompletionScript(const CLI::App& app) {
    const std::string program = app.get_name();
    const std::string function = "_" + program;
    std::vector<std::string> commands;
    std::string optionArms;
    ValueArms values;

    // The filter that accepts everything matters: without one, get_subcommands returns just the
    // subcommands parsed from the current command line.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
        commands.push_back(command->get_name());
        std::vector<std::string> options;
        for (const CLI::Option* option : VisibleOptions(*command)) {
            const ValueKind kind = KindOf(*option);
            for (const std::string& name : NamesOf(*option)) {
                options.push_back(name);
                // The quotes keep the blank inside one case pattern. An option --size of a command
                // play becomes "play --size", which is compared with "$command $prev".
                const std::string pattern = "\"" + command->get_name() + " " + name + "\"";
                switch (kind.kind) {
                    case ValueKind::Choices:
                        values.choices[kind.choices].push_back(pattern);
                        break;
                    case ValueKind::Files:
                        values.files.push_back(pattern);
                        break;
                    case ValueKind::Typed:
                        values.typed.push_back(pattern);
                        break;
                    // With no arm of its own, the next word falls through to the general
                    // completion at the end of the script.
                    case ValueKind::None:
                        break;
                }
            }
        }
        optionArms +=
            "        " + command->get_name() + ") options=\"" + Joined(options, " ") + "\" ;;\n";
    }
    std::vector<std::string> topOptions;
    for (const CLI::Option* option : VisibleOptions(app)) {
        for (const std::string& name : NamesOf(*option)) {
            topOptions.push_back(name);
        }
    }

    std::string script;
    script += "# bash completion for " + program +
              ": commands, options, the values of options with a fixed set\n"
              "# of values, and file names. Written by `" +
              program +
              " --bash-completion` from the program's own\n"
              "# command line, so it lists exactly what this build accepts.\n";
    script += function + "() {\n";
    // Typing --size=1 gives bash the words --size, = and 1. With the cursor on "=", prev is
    // already --size and cur is emptied; with it on 1, prev is "=" and the option is two words
    // back. The loop then takes the first word that names a command, and command stays empty if
    // there is none.
    script +=
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\" command=\"\" options=\"\" i\n"
        "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    # bash splits \"--option=value\" at the \"=\".\n"
        "    if [[ $cur == \"=\" ]]; then\n"
        "        cur=\"\"\n"
        "    elif [[ $prev == \"=\" ]] && ((COMP_CWORD > 1)); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
        "    fi\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n"
        "            " +
        Joined(commands, "|") +
        ") command=${COMP_WORDS[i]}; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case $command in\n"
        "        \"\") options=\"" +
        Joined(topOptions, " ") + "\" ;;\n" + optionArms +
        "    esac\n"
        "    case \"$command $prev\" in\n";
    for (const auto& [choices, patterns] : values.choices) {
        script += "        " + Joined(patterns, "|") + ")\n            COMPREPLY=($(compgen -W \"" +
                  choices + "\" -- \"$cur\")); return ;;\n";
    }
    // Skipped when empty, as an arm without a pattern is a syntax error in bash. The filenames
    // option makes bash treat the matches as paths, for instance adding a slash to directories;
    // its error output is hidden in case compopt is unavailable.
    if (!values.files.empty()) {
        script += "        " + Joined(values.files, "|") +
                  ")\n            compopt -o filenames 2>/dev/null\n"
                  "            COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    }
    // An empty reply and a return, so that file names are not offered where a number or a size is
    // due.
    if (!values.typed.empty()) {
        script +=
            "        " + Joined(values.typed, "|") + ")\n            COMPREPLY=(); return ;;\n";
    }
    // Reached when no value arm has returned: a word starting with a dash completes to options,
    // any other word to a command name while none has been given, and to file names after that.
    script +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    elif [[ -z $command ]]; then\n"
        "        COMPREPLY=($(compgen -W \"" +
        Joined(commands, " ") +
        "\" -- \"$cur\"))\n"
        "    else\n"
        "        compopt -o filenames 2>/dev/null\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "complete -F " +
        function + " " + program + "\n";
    return script;
}

}  // namespace morvane::host
