#pragma once
// A FUSE file system of a test's own, mounted on a fresh folder under /tmp for the object's life
// and served on a thread of its own (or, with `threads`, on as many as it asks for, so that a read
// held up holds up no other); unmounted at the end. Needs the right to mount (root) and /dev/fuse:
// without them Mounted() is false. The includer defines FUSE_USE_VERSION (31).
#include <fuse.h>
#include <unistd.h>

#include <string>
#include <thread>

class TestFuseMount {
 public:
  // `data` is what the operations find in fuse_get_context()->private_data.
  TestFuseMount(const fuse_operations& operations, void* data, const char* name, bool threads) {
    char pattern[] = "/tmp/mirendale-fuse-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return;
    std::string program = name;
    char* argv[] = {program.data(), nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
    session_ = fuse_new(&args, &operations, sizeof operations, data);
    fuse_opt_free_args(&args);
    if (session_ == nullptr) return;
    mounted_ = fuse_mount(session_, path_.c_str()) == 0;
    if (mounted_)
      loop_ = std::thread([session = session_, threads] { threads ? fuse_loop_mt(session, 0) : fuse_loop(session); });
  }
  ~TestFuseMount() {
    // Unmounting ends the loop's wait for the next request.
    if (mounted_) fuse_unmount(session_);
    if (loop_.joinable()) loop_.join();
    if (session_ != nullptr) fuse_destroy(session_);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  TestFuseMount(const TestFuseMount&) = delete;
  TestFuseMount& operator=(const TestFuseMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  fuse* session_ = nullptr;
  bool mounted_ = false;
  std::thread loop_;
};
