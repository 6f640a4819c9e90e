#include "pipeline/QVPopPipeline.h"

#include <stdexcept>

TPopPipeline::TPopPipeline(std::function<std::string()> CommandLinePop)
    : FCommandLinePop(std::move(CommandLinePop)) {}

TPopPipeline::~TPopPipeline() {
    Stop();
}

void TPopPipeline::OpenSettings(IRegistryErrorReporter* Reporter) {
    FSettings.reset();
    auto settings = std::make_unique<TQVRegistry>(Reporter);
    settings->SetRootKeyRead(HKEY_CURRENT_USER);
    FSettings = std::move(settings);
}

void TPopPipeline::Start(TPipelineHost Host) {
    FSessionVariables = std::make_unique<TSessionVariables>();
    SetSessionVariables(FSessionVariables.get());

    // Each new popper reads the rule file from the settings store when its thread starts.
    FDispatcher = std::make_unique<TWebPopMsgHandler>(Host.Window, [this] {
        return FSettings ? FSettings->ScreenPopConfigFile() : std::string();
    });
    FPopStringProcessor =
        std::make_unique<TPopStringProcessor>(*FDispatcher, std::move(Host.RequestShutdown));

    FEndpoint = std::make_unique<TPopHttpServer>(
        [this](const std::string& PopString) { FPopStringProcessor->ProcessPopString(PopString); });
    FEndpoint->Start([this] {
        if (!FSettings) {
            throw std::runtime_error("No settings store");
        }
        return FSettings->ScreenPopPort();
    });

    const std::string pop = FCommandLinePop ? FCommandLinePop() : std::string();
    if (!pop.empty()) {
        ProcessPopString(pop);
    }
}

void TPopPipeline::Stop() {
    // The endpoint stops (waiting for requests in progress) before the dispatcher goes, so no
    // request ever reaches a destroyed dispatcher.
    if (FEndpoint) {
        FEndpoint->Stop();
    }
    FEndpoint.reset();
    FPopStringProcessor.reset();
    FDispatcher.reset();
    if (FSessionVariables) {
        SetSessionVariables(nullptr);
        FSessionVariables.reset();
    }
    FSettings.reset();
}

void TPopPipeline::ProcessPopString(const std::string& PopString) {
    if (FPopStringProcessor) {
        FPopStringProcessor->ProcessPopString(PopString);
    }
}
