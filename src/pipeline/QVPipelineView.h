#pragma once

#include <memory>

class TPopPipeline;

// The window that shows a pop pipeline: its log, balloons, editor and test runs. The console
// library makes it; the program's entry wires it to the pipeline without knowing the window's
// class. GUI thread only.
class IPipelineView {
public:
    virtual ~IPipelineView() = default;
    // Shows the console window, restored and in front.
    virtual void ShowConsole() = 0;
};

// Creates the console window hidden, showing Pipeline, which it opens and starts at its
// creation and stops at its destruction; Pipeline must outlive it.
std::unique_ptr<IPipelineView> CreatePipelineView(TPopPipeline& Pipeline);
