#pragma once
// Substitution of "<%name%>" placeholders in a stylesheet template.
#include <string>

#include "TBookInfo.h"
#include "TTextPlaces.h"

// Every placeholder is replaced once, left to right, by the value of the last variable
// of that name, or by a warning text when there is none; inserted values are not rescanned.
std::string ExpandTemplate(const std::string& templateText, const TXSLTParameters& variables);

// The same, and where its bytes lie in the template's file: a copied byte where it stood, an
// inserted value where its placeholder began. expanded is left empty when templatePlaces is.
std::string ExpandTemplate(const std::string& templateText, const TXSLTParameters& variables,
                           const TTextPlaces& templatePlaces, TTextPlaces& expanded);
