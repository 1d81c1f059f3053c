// The application object: start-up and shutdown of the library, which the
// load hook runs on the library state it makes.
#ifndef TORVANE_APP_APPLICATION_H_
#define TORVANE_APP_APPLICATION_H_

namespace torvane::app {

class LibraryState;

class Application {
 public:
  explicit Application(LibraryState& state) : state_(state) {}
  // Resets both slot maps and detects a program started from a share; true.
  bool InitInstance();
  // Destroys every slot; true.
  bool ExitInstance();

 private:
  LibraryState& state_;
};

}  // namespace torvane::app

#endif  // TORVANE_APP_APPLICATION_H_
