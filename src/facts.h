// The one header of the library's internals that its tools include: loads with an observer
// that hears every problem as a fact with its place, and the vocabulary, limits and schema
// location those facts refer to.
#pragma once

#include "load/options.h"
#include "load/problems.h"
#include "qvparseXML.h"
#include "validate/schema.h"
#include "vocab/tables.h"
#include "version.h"
#include "vocab/vocab.h"
