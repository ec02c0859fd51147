// `chainwell-cli export MODEL --format mtx-market|states [-o FILE]`: the chain of a model
// for other tools, translated in a scratch directory (the files beside the model stay as
// they are) and written to standard output or, saved safely, to FILE. Ctrl-C stops it
// (exit 130) before anything is written.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Interrupt.h"
#include "core/ChainExport.h"
#include "platform/SafeSave.h"
#include "platform/SameFile.h"

namespace {

class ExportCommand : public Command {
public:
    CLI::App* add(CLI::App& tool) override
    {
        CLI::App* command = tool.add_subcommand(
            "export", "Translate MODEL and write its chain for other tools (nothing beside MODEL changes).");
        command->add_option("MODEL", modelPath, "Model source file")->required();
        command
            ->add_option("--format", format,
                         "mtx-market: the generator matrix Q (Matrix Market); states: CSV of each row's state and "
                         "valuation")
            ->required()
            ->check(CLI::IsMember({"mtx-market", "states"}));
        command->add_option("-o,--output", output, "Write to FILE instead of standard output")->type_name("FILE");
        command->add_option("-D", defines, "Give #define NAME the value VALUE for this export (repeatable)")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false);
        command->add_flag("--double", doublePrecision, kDoubleHelp);
        return command;
    }

    int run(char**) override;

private:
    std::string modelPath;
    std::string format;
    std::string output;
    std::vector<std::string> defines;
    bool doublePrecision = false;
};

// Exit status 0, the translation's code, 1 when the chain has no generator or FILE cannot
// be written, or 130 after Ctrl-C.
int ExportCommand::run(char**)
{
    chainwell::ExportRequest request;
    request.doublePrecision = doublePrecision;
    if (!parseDefines(defines, request.defines))
        return kUsageError;
    if (same_existing_file(output, modelPath))
        return usageError("-o " + output + ": that is the model file");
    request.format = format == "states" ? chainwell::ExportFormat::States : chainwell::ExportFormat::MatrixMarket;
    request.cancel = catchInterrupt();

    std::ostringstream text;
    const chainwell::ExportOutcome outcome = chainwell::exportChain(modelPath, request, text);
    const chainwell::SolveOutcome& translation = outcome.translation;
    if (translation.cancelled())
        return kInterruptedStatus;
    if (translation.code == chainwell::kBadDefine)
        return usageError(translation.errors.empty()
                              ? "bad -D"
                              : translation.errors.front().substr(0, translation.errors.front().find('\n')));
    std::cerr << warningReport(modelPath, translation);
    if (!translation.ok()) {
        std::cerr << failureReport(modelPath, translation);
        return translation.code;
    }
    if (!outcome.error.empty()) {
        std::cerr << "Error exporting model.\n" << outcome.error;
        if (outcome.error.back() != '\n')
            std::cerr << '\n';
        return 1;
    }
    if (output.empty()) {
        std::cout << text.str();
        return 0;
    }
    if (!save_file_safely(output, text.str())) {
        std::cerr << "Error writing \"" << output << "\"." << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

std::unique_ptr<Command> makeExportCommand()
{
    return std::make_unique<ExportCommand>();
}
