#pragma once
// Named points inside the operations that write files (downloads, extraction, the
// registry store, the centre list), where a test can stop the program abruptly and then
// check what is left on disk.
//
// The program itself installs no hook, so a point costs one test of a pointer.

namespace quorvina {

// Called with the point's name ("http-mid-transfer", "http-before-rename",
// "ftp-mid-transfer", "ftp-before-rename", "unzip-mid-entry", "unzip-before-rename",
// "registry-before-replace", "registry-after-replace", "centers-before-replace",
// "centers-after-replace").
using TTestPointHook = void (*)(const char *point);

void SetTestPointHook(TTestPointHook hook);
void TestPoint(const char *point);

} // namespace quorvina
