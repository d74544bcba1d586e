// Tests that need file systems of their own (a read-only folder, a second
// mount) without root and without touching the machine's: the test program
// runs again in a private user and mount namespace, where a shell script
// first mounts what the child tests need.
#pragma once

#include <string>

// The whole body of an outer test: makes a fresh folder, runs Setup (shell
// commands; "$ROOT" is the folder) in a private user and mount namespace,
// then the tests Filter names in a child copy of this program there, with
// PIXMIRA_MOUNT_ROOT set to the folder. Skipped where no namespace can be
// had or in the child itself; fails when a child test fails or is skipped.
void RunChildTestsInMountNamespace(const std::string& Setup, const std::string& Filter);

// In a child: the folder the outer test mounted under, "" elsewhere.
std::string MountRoot();
