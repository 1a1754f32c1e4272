#pragma once
// A shared header that reaches up into a program through a relative path: the check must name it.
#include "../../gateway/ui/SubscriptionsForm.h"
#include "update/ui/SubscriptionsForm.h"
