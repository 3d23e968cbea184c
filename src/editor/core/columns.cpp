#include "editor/core/columns.h"
