// The two link operations a flashing job uses, so the steps can run on a scripted link in tests.
#pragma once

#include <cstdint>

#include "link/transport.h"

namespace korvalin {

class IPacketPort {
  public:
    virtual ~IPacketPort() = default;
    // Sends all length bytes; true only if every byte went out.
    virtual bool SendPacket(const uint8_t* data, uint32_t length) = 0;
    // Zero-fills buffer and returns the number of reply bytes read, or -1 for no reply.
    virtual int32_t ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs) = 0;
};

// The window's one bridge link as the job sees it.
class DeviceLinkPort final : public IPacketPort {
  public:
    explicit DeviceLinkPort(DeviceLink& link) : link_(link) {}
    bool SendPacket(const uint8_t* data, uint32_t length) override {
        return link_.SendPacket(data, length);
    }
    int32_t ReceivePacket(uint8_t* buffer, uint32_t capacity, int32_t timeoutMs) override {
        return link_.ReceivePacket(buffer, capacity, timeoutMs);
    }

  private:
    DeviceLink& link_;
};

}  // namespace korvalin
