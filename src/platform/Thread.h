#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <sys/types.h>
#include <thread>

// A worker thread whose body is the virtual Execute.
//
// The thread starts only after the whole object, derived classes included, is constructed:
// objects are made with New<T>(...), which constructs and then starts the thread unless it was
// created suspended. They are destroyed through the owning pointer, whose deleter first calls
// BeforeDestruction (while the derived object is still whole, so Execute never sees a half
// destroyed object) and then deletes.
//
// An error that escapes Execute is caught and kept as FatalException; the thread then finishes as
// if Execute had returned.
//
// Start, WaitFor and destruction belong to the owner and are called from one thread.
class TThread {
public:
    struct Deleter {
        void operator()(TThread* Thread) const noexcept;
    };
    template <class T>
    using Ptr = std::unique_ptr<T, Deleter>;

    template <class T, class... Args>
    static Ptr<T> New(Args&&... args) {
        Ptr<T> thread(new T(std::forward<Args>(args)...));
        thread->AfterConstruction();
        return thread;
    }

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread that was created suspended; does nothing when it has started already.
    void Start();
    // Asks Execute to end; Execute reads Terminated once per loop.
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // True once Execute has returned (or raised).
    bool Finished() const { return FFinished.load(); }
    // Waits until Execute has returned; returns at once for a thread that never started.
    void WaitFor();
    // The error that escaped Execute, or null.
    std::exception_ptr FatalException() const { return FFatalException; }
    // The operating system's id of the thread; 0 before it has started.
    pid_t ThreadID() const { return FThreadID.load(); }

protected:
    explicit TThread(bool CreateSuspended);
    virtual ~TThread();

    virtual void Execute() = 0;
    // Runs before destruction, while the derived object is whole: stops the thread. The base
    // requests termination and waits for Execute to return.
    virtual void BeforeDestruction();

private:
    void AfterConstruction();
    void Run() noexcept;

    const bool FCreateSuspended;
    bool FStarted = false;
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<pid_t> FThreadID{0};
    // Written by the thread before FFinished is set; read by the owner after WaitFor.
    std::exception_ptr FFatalException;
};
