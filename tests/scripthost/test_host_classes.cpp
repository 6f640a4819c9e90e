#include "ScriptHostFixture.h"
