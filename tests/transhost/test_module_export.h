/* How the test modules mark the functions a host looks up by name. */
#ifndef TRANSHOST_TEST_MODULE_EXPORT_H
#define TRANSHOST_TEST_MODULE_EXPORT_H

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

#endif
