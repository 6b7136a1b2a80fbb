// A factory-fresh link chip: FTDI's own identity, CBUS pins in their factory functions, and nothing
// answering behind it.

#include "platform/d2xxsim/products.h"

namespace d2xxsim {
namespace {

ProductKind Blank() {
    ProductKind kind;
    kind.name = "blank";
    kind.identity = {"FT232R USB UART", "FTDI", "FT", "A", 7, false};
    kind.hasDevice = false;
    return kind;
}

const ProductRegistration registration{Blank()};

}  // namespace
}  // namespace d2xxsim
