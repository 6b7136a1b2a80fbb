/*
 * Keeps two name-keyed registries, one of product kinds and one of channel-handler factories; the
 * registration objects in product files fill them while static objects are built, and the chip
 * code looks kinds up and makes one handler per new device.
 */
#include "platform/d2xxsim/products.h"

#include <map>

namespace d2xxsim {
namespace {

// Built on first use, so registrations from any file's static objects find them.
std::map<std::string, ProductKind>& Kinds() {
    // A function-local static is built on its first call, so a registration running before this
    // file's own statics still finds a ready map.
    static std::map<std::string, ProductKind> kinds;
    return kinds;
}

std::map<std::string, ChannelsFactory>& Channels() {
    static std::map<std::string, ChannelsFactory> channels;
    return channels;
}

}  // namespace

void RegisterProduct(const ProductKind& kind) {
    Kinds()[kind.name] = kind;
}

const ProductKind* FindProduct(const std::string& name) {
    auto it = Kinds().find(name);
    return it == Kinds().end() ? nullptr : &it->second;
}

void RegisterProductChannels(const std::string& name, ChannelsFactory factory) {
    Channels()[name] = std::move(factory);
}

std::unique_ptr<ProductChannels> MakeProductChannels(const std::string& name) {
    auto it = Channels().find(name);
    // A name never registered and a registered but empty factory both give null, so the caller
    // treats that kind as having no channels of its own.
    return it == Channels().end() || !it->second ? nullptr : it->second();
}

}  // namespace d2xxsim
