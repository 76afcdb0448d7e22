#include "host/cli/bash_completion.h"

#include <map>
#include <vector>

#include "host/cli/command_tree.h"

namespace morvane::host {
namespace {

// What follows an option on the command line, as completion sees it.
struct ValueKind {
    // Typed: a value with nothing to offer (a number, a size, a colour).
    // Devices: the names `devices --capture-names` prints.
    enum Kind { None, Typed, Choices, Files, Devices } kind = None;
    std::string choices;  // space-separated, for Choices
};

ValueKind KindOf(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    // An audio device (play --capture [DEVICE]): the devices there are
    // now, though the value may be left out.
    if (type.find("DEVICE") != std::string::npos) {
        return {ValueKind::Devices, {}};
    }
    // A flag, or another option whose value may be left out: the next
    // word is not its value for certain.
    if (option.get_items_expected_min() == 0) {
        return {};
    }
    if (const std::size_t open = type.find('{'), close = type.find('}', open);
        open != std::string::npos && close != std::string::npos) {
        std::string choices = type.substr(open + 1, close - open - 1);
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
    std::map<std::string, std::vector<std::string>> choices;  // choice list -> patterns
    std::vector<std::string> files;
    std::vector<std::string> typed;
    std::vector<std::string> devices;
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
    std::string steps;       // case arms that walk down the command tree
    std::string optionArms;  // case arms: options and commands under each command
    ValueArms values;

    const auto namesOf = [](const std::vector<const CLI::App*>& commands) {
        std::vector<std::string> names;
        for (const CLI::App* command : commands) {
            names.push_back(command->get_name());
        }
        return names;
    };
    const std::vector<std::string> topCommands =
        namesOf(app.get_subcommands([](const CLI::App*) { return true; }));
    for (const std::string& name : topCommands) {
        steps += "            \" " + name + "\") command=" + name + " ;;\n";
    }
    for (const CommandNode& node : CommandTree(app)) {
        for (const std::string& child : namesOf(node.children)) {
            steps += "            \"" + node.path + " " + child + "\") command=\"" + node.path +
                     " " + child + "\" ;;\n";
        }
        std::vector<std::string> options;
        for (const CLI::Option* option : VisibleOptions(*node.command)) {
            const ValueKind kind = KindOf(*option);
            for (const std::string& name : NamesOf(*option)) {
                options.push_back(name);
                const std::string pattern = "\"" + node.path + " " + name + "\"";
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
                    case ValueKind::Devices:
                        values.devices.push_back(pattern);
                        break;
                    case ValueKind::None:
                        break;
                }
            }
        }
        optionArms += "        \"" + node.path + "\") options=\"" + Joined(options, " ") +
                      "\"; commands=\"" + Joined(namesOf(node.children), " ") + "\" ;;\n";
    }
    std::vector<std::string> topOptions;
    for (const CLI::Option* option : VisibleOptions(app)) {
        for (const std::string& name : NamesOf(*option)) {
            topOptions.push_back(name);
        }
    }

    std::string script;
    script += "# bash completion for " + program +
              ": commands (nested ones too), options, the values of options\n"
              "# with a fixed set of values, audio devices, and file names. Written by\n"
              "# `" +
              program +
              " --bash-completion` from the program's own command line, so it\n"
              "# lists exactly what this build accepts.\n";
    script += function + "() {\n";
    script +=
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\"\" command=\"\" options=\"\" commands=\"\" "
        "i\n"
        "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
        "    # bash splits \"--option=value\" at the \"=\".\n"
        "    if [[ $cur == \"=\" ]]; then\n"
        "        cur=\"\"\n"
        "    elif [[ $prev == \"=\" ]] && ((COMP_CWORD > 1)); then\n"
        "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
        "    fi\n"
        "    # Down the command tree, one command word at a time.\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"$command ${COMP_WORDS[i]}\" in\n" +
        steps +
        "        esac\n"
        "    done\n"
        "    case $command in\n"
        "        \"\") options=\"" +
        Joined(topOptions, " ") + "\"; commands=\"" + Joined(topCommands, " ") + "\" ;;\n" +
        optionArms +
        "    esac\n"
        "    case \"$command $prev\" in\n";
    for (const auto& [choices, patterns] : values.choices) {
        script += "        " + Joined(patterns, "|") + ")\n            COMPREPLY=($(compgen -W \"" +
                  choices + "\" -- \"$cur\")); return ;;\n";
    }
    if (!values.files.empty()) {
        script += "        " + Joined(values.files, "|") +
                  ")\n            compopt -o filenames 2>/dev/null\n"
                  "            COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    }
    if (!values.typed.empty()) {
        script +=
            "        " + Joined(values.typed, "|") + ")\n            COMPREPLY=(); return ;;\n";
    }
    if (!values.devices.empty()) {
        // One name a line, spaces and all; quoted as file names are.
        script += "        " + Joined(values.devices, "|") +
                  ")\n"
                  "            local IFS=$'\\n'\n"
                  "            compopt -o filenames 2>/dev/null\n"
                  "            COMPREPLY=($(compgen -W \"$(\"${COMP_WORDS[0]}\" devices "
                  "--capture-names 2>/dev/null)\" -- \"$cur\")); return ;;\n";
    }
    script +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "    elif [[ -n $commands ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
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
