#pragma once

// Clang's thread-safety analysis (-Wthread-safety): which lock guards what, checked when the
// code is compiled with clang. Other compilers read the annotations as nothing.

#include <mutex>

#if defined(__clang__)
#define PLUVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PLUVO_THREAD_ANNOTATION(x)
#endif

#define PLUVO_CAPABILITY(name) PLUVO_THREAD_ANNOTATION(capability(name))
#define PLUVO_SCOPED_CAPABILITY PLUVO_THREAD_ANNOTATION(scoped_lockable)
#define PLUVO_GUARDED_BY(lock) PLUVO_THREAD_ANNOTATION(guarded_by(lock))
#define PLUVO_PT_GUARDED_BY(lock) PLUVO_THREAD_ANNOTATION(pt_guarded_by(lock))
#define PLUVO_ACQUIRED_AFTER(...) PLUVO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define PLUVO_REQUIRES(...) PLUVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define PLUVO_EXCLUDES(...) PLUVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define PLUVO_ACQUIRE(...) PLUVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define PLUVO_RELEASE(...) PLUVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define PLUVO_TRY_ACQUIRE(...) PLUVO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// For the few functions whose locking the analysis cannot follow; each says why.
#define PLUVO_NO_THREAD_SAFETY_ANALYSIS PLUVO_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace pluvo {

// A std::mutex the analysis knows as a lock. Works with std::lock_guard and std::unique_lock.
class PLUVO_CAPABILITY("mutex") Mutex {
  public:
    void lock() PLUVO_ACQUIRE() { mutex_.lock(); }
    void unlock() PLUVO_RELEASE() { mutex_.unlock(); }
    bool try_lock() PLUVO_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

  private:
    std::mutex mutex_;
};

// std::lock_guard for a Mutex, as the analysis knows it.
class PLUVO_SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex& mutex) PLUVO_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() PLUVO_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

  private:
    Mutex& mutex_;
};

}  // namespace pluvo
