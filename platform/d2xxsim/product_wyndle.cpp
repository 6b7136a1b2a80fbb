// The Wyndle: Pellmark's PWM controller behind a Tavrel link branded for Pellmark.

#include "platform/d2xxsim/products.h"

namespace d2xxsim {
namespace {

ProductKind Wyndle() {
    ProductKind kind;
    kind.name = "wyndle";
    kind.identity = {"Wyndle", "Pellmark", "PK", "PK", 7, true};
    kind.identification[0] = 100;  // major id
    kind.identification[1] = 1;    // minor id
    kind.identification[2] = 1;    // version 1.0
    kind.identification[3] = 0;
    kind.ownReplyFaults = 2;  // wrong program, wrong offset
    return kind;
}

const ProductRegistration registration{Wyndle()};

}  // namespace
}  // namespace d2xxsim
