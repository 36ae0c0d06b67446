// Writing a stored file whole or not at all (variables, databases, pictures,
// pages, preferences, the clip file). The bytes go to a temporary file
// beside the target ("name.XXXXXX"), which is synced and then renamed over
// the target; after any failure the temporary is removed and the old file
// is byte for byte what it was. A replaced file keeps its mode (and, where
// the system lets us, its owner); a new one gets 0666 less the umask, as an
// ordinary open would give it. A symbolic link at the target is replaced by
// the new file, as removing the file and making it again would; a
// directory, a device or a pipe there is refused (EISDIR, EINVAL).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

class CvSaveFile {
 public:
  // Makes the temporary; failed() tells whether that worked. With a prefix
  // the temporary is named by it ("CVUXXXXXX") instead of the target.
  explicit CvSaveFile(const std::string &target, const char *temp_prefix = nullptr);
  // A temporary that was not committed is removed.
  ~CvSaveFile();
  CvSaveFile(const CvSaveFile &) = delete;
  CvSaveFile &operator=(const CvSaveFile &) = delete;

  bool failed() const { return error_ != 0; }
  // The errno of the first failure (0 while all went well).
  int error() const { return error_; }
  // The descriptor of the temporary, or -1.
  int fd() const { return fd_; }
  // A stdio stream on the temporary, made on first use and owned here;
  // null when the temporary could not be made.
  std::FILE *stream();
  // Appends bytes; false (error() set) when they were not all written.
  bool write(const void *data, std::size_t size);
  // Syncs the temporary and renames it over the target. False, with the
  // temporary removed and error() set, when anything failed before or now.
  bool commit();
  const std::string &target() const { return target_; }
  // The temporary's name, for a writer that opens it by name itself (the
  // container library): the bytes it writes there are what commit() puts
  // in place.
  const std::string &temp() const { return temp_; }

 private:
  void fail(int err);
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::FILE *stream_ = nullptr;
  int error_ = 0;
};

// Replaces `path` with `size` bytes. 0 on success, else the errno.
int CVsave_file(const std::string &path, const void *data, std::size_t size);

// Every program calls this first: a write past the file size limit then
// fails with EFBIG, which the writers report after cleaning up, instead of
// the signal ending the program with a temporary file left behind.
void CVignore_file_size_signal();
