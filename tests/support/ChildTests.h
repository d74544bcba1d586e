// Checks on the output of a child copy of a test program that ran some of
// its tests (under a private X server, in a private mount namespace...).
#pragma once

#include <string>

// Fails the running test unless exactly Expected tests ran in the child and
// all of them passed (none failed or was skipped). A filter that matches
// fewer tests than meant, or none, passes in gtest's own eyes.
void ExpectChildTestsPassed(const std::string& Output, const std::string& Filter, int Expected);
