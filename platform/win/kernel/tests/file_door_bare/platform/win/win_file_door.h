#pragma once
// A project header that passes the system's declarations on.
#include <sys/stat.h>
