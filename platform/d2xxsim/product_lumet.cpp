// The Lumet: the maker's lighting controller behind a Tavrel link in the maker's own identity.

#include "platform/d2xxsim/lumet_device.h"
#include "platform/d2xxsim/products.h"

namespace d2xxsim {
namespace {

ProductKind Lumet() {
    ProductKind kind;
    kind.name = "lumet";
    kind.identity = {"Lumet", "Quorvane Works", "QV", "QV", 7, true};
    kind.identification[0] = 1;  // major id
    kind.identification[1] = 1;  // minor id
    kind.identification[2] = 1;  // version 1.0
    kind.identification[3] = 0;
    kind.initialMemorySize = lumet::kMemorySize;  // no program: every code 0
    kind.ownReplyFaults = 3;                      // wrong kind, bad checksum, refused
    return kind;
}

const ProductRegistration registration{Lumet()};

}  // namespace
}  // namespace d2xxsim
