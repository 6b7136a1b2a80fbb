#pragma once

// The program's options. In this edition automatic update checks are fixed off: GetAutopatch always
// answers false and SetAutopatch changes nothing; no setting is read or written for the option.

namespace QVOptions {

bool GetAutopatch();
void SetAutopatch(bool value);

// Tests only: makes GetAutopatch answer true while the object lives, so the update band's checking
// paths can be exercised in an edition that never checks.
class ScopedAutopatchForTests {
  public:
    ScopedAutopatchForTests();
    ~ScopedAutopatchForTests();
    ScopedAutopatchForTests(const ScopedAutopatchForTests&) = delete;
    ScopedAutopatchForTests& operator=(const ScopedAutopatchForTests&) = delete;

  private:
    bool previous_;
};

}  // namespace QVOptions
