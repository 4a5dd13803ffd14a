// The per-sector steps of a flashing job: has the sector data, erase it, write it block by block.
#include "flash/sector_steps.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>

#include "flash/job_text.h"
#include "link/packet.h"
#include "text/render.h"

namespace korvalin {

namespace {

// An empty span counts as erased, since all_of holds for no elements; both callers pass a
// non-empty slice.
bool AllErased(std::span<const uint8_t> bytes, uint8_t erased) {
    return std::all_of(bytes.begin(), bytes.end(), [erased](uint8_t b) { return b == erased; });
}

}  // namespace

SectorSteps::SectorSteps(const JobImage& image, JobCounters& counters, IPacketPort& port,
                         IStepReport& report)
    : image_(image), counters_(counters), port_(port), report_(report) {}

uint32_t SectorSteps::SectorLength(uint16_t sector) const {
    // The two throws come before the table is indexed, so SlicePosition and WriteSector can use
    // Map and Sectors[sector] unchecked once this has returned.
    if (image_.Map == nullptr) {
        throw std::runtime_error(OperatorText(TextId::NoSectorMap));
    }
    if (sector >= image_.Map->Sectors.size()) {
        throw std::out_of_range(OperatorText(TextId::NoSuchSector, {std::to_string(sector)}));
    }
    // Lengths are 4 or 32 KB and are taken as 16-bit numbers.
    return static_cast<uint16_t>(image_.Map->Sectors[sector].Length);
}

uint32_t SectorSteps::SlicePosition(uint16_t sector) const {
    const uint32_t length = SectorLength(sector);
    // The buffer holds the image from its first byte, while Offset counts from the start of the
    // flash, so the sectors below FirstSector are subtracted. With FirstSector 2 the base is 8192,
    // and a sector at 0x3000 has its slice at 4096.
    const uint32_t base = static_cast<uint32_t>(image_.FirstSector) * kLowSectorLength;
    const uint32_t offset = image_.Map->Sectors[sector].Offset;
    // The comparison with base comes first because the subtraction is unsigned and would wrap to a
    // huge position for a sector below the image.
    if (offset < base || offset - base + length > image_.Buffer.size()) {
        throw std::out_of_range(OperatorText(TextId::SectorOutsideImage, {std::to_string(sector)}));
    }
    return offset - base;
}

bool SectorSteps::SectorHasData(uint16_t sector) const {
    // BytesConsumed grows by whole sectors, and it is what ends the data: the zeros behind the
    // image differ from an erased 0xFF and would otherwise pass as data. Before the walk it is
    // still 0, so a count made then looks at content alone.
    if (counters_.BytesConsumed >= image_.ImageSize) {
        return false;
    }
    const uint32_t position = SlicePosition(sector);
    return !AllErased(std::span(image_.Buffer).subspan(position, SectorLength(sector)),
                      image_.Map->ErasedByte);
}

bool SectorSteps::SliceInsideImage(uint16_t sector) const {
    // The size is tested first so that a job without an image gets false here instead of
    // SlicePosition's exception for the missing map.
    return image_.ImageSize > 0 && SlicePosition(sector) < image_.ImageSize;
}

int32_t SectorSteps::StepTimeoutMs(int32_t SectorMap::*timeout) const {
    return image_.Map != nullptr ? image_.Map->*timeout : kStepReplyTimeoutMs;
}

bool SectorSteps::UseEx() const {
    return UseExCommands(image_.LoaderVersion.PartId, image_.LoaderVersion.Number,
                         image_.ImageFamily);
}

SectorSteps::Outcome SectorSteps::Exchange(const std::vector<uint8_t>& request, uint8_t* reply,
                                           int32_t timeoutMs) {
    const auto size = static_cast<uint32_t>(request.size());
    const PacketHeader sent = DecodeHeader(request.data());
    // A send that got no whole reply may still have been carried out by the device.
    bool outcomeUnknown = false;
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        // The first send is not a retry, so one exchange adds at most kStepAttempts - 1.
        if (attempt > 0) {
            ++counters_.Retries;
        }
        if (!port_.SendPacket(request.data(), size)) {
            // A failed send uses up an attempt but leaves outcomeUnknown as it was, and reply
            // still holds what an earlier receive put there.
            continue;
        }
        // Cleared before each receive, so a short reply cannot be completed by bytes of the
        // previous one.
        std::fill_n(reply, kPacketHeaderSize, uint8_t{0});
        const int32_t count = port_.ReceivePacket(reply, kPacketHeaderSize, timeoutMs);
        const std::span<const uint8_t> bytes(reply, count > 0 ? static_cast<size_t>(count) : 0);
        if (!IsWholeReply(bytes)) {
            outcomeUnknown = true;
            continue;
        }
        if (!IsValidReply(sent, bytes)) {
            return Outcome::Failed;
        }
        const PacketHeader header = DecodeHeader(reply);
        // Set for refusals too, before the code is judged, since the job's outcome text is chosen
        // from it. An exchange that gets no valid reply leaves the status of an earlier one.
        counters_.LastStatus = header.Code;
        if (header.Code == stOk) {
            return Outcome::Done;
        }
        // 133 on the first answered send means the flash really was not erased, and the step
        // fails. If send 1 timed out and send 2 gets 133, send 1 may have written the block, and
        // the caller has to decide.
        if (header.Code == stNotErased && outcomeUnknown) {
            return Outcome::DoneBeforeUnseen;
        }
        if (header.Code != stProtected) {
            return Outcome::Failed;
        }
        NoteProtected(sent.Sector);
        return Outcome::Protected;
    }
    return Outcome::Failed;
}

void SectorSteps::NoteProtected(uint16_t sector) {
    std::vector<uint16_t>& sectors = counters_.ProtectedSectors;
    // A protected sector can answer 131 to its erase and again to each of its blocks, hence the
    // search before adding.
    if (std::find(sectors.begin(), sectors.end(), sector) == sectors.end()) {
        sectors.push_back(sector);
    }
}

bool SectorSteps::EraseSector(uint16_t sector) {
    report_.LogStep(OperatorText(TextId::SectorErasing, {std::to_string(sector)}));
    const std::vector<uint8_t> request =
        BuildRequest(UseEx() ? cmdEraseSectorEx : cmdEraseSector, sector, 0);
    std::array<uint8_t, kPacketHeaderSize> reply{};
    const Outcome outcome =
        Exchange(request, reply.data(), StepTimeoutMs(&SectorMap::EraseTimeoutMs));
    if (outcome == Outcome::Protected) {
        report_.LogStep(OperatorText(TextId::SectorEraseProtected));
    }
    // An erase answers 133 to nothing; as any status but 128 and 131, it fails the erase.
    const bool ok = outcome == Outcome::Done || outcome == Outcome::Protected;
    report_.LogStep(OperatorText(ok ? TextId::SectorEraseOk : TextId::SectorEraseFailed,
                                 {std::to_string(sector)}));
    return ok;
}

bool SectorSteps::WriteSector(uint16_t sector) {
    report_.LogStep(OperatorText(TextId::SectorWriting, {std::to_string(sector)}));
    const uint32_t length = SectorLength(sector);
    const uint32_t position = SlicePosition(sector);
    const uint32_t offset = image_.Map->Sectors[sector].Offset;
    const uint32_t blocks = length / kWriteBlockSize;
    const uint16_t command = UseEx() ? cmdWriteBlockEx : cmdWriteBlock;
    // Added once per call and before the first send, so a rewrite of the sector does not consume
    // its bytes twice.
    counters_.BytesConsumed += length;
    // The reply record of the whole call: zero until the first receive.
    std::array<uint8_t, kPacketHeaderSize> reply{};
    // Blocks counted as done (and shown on the bar) so far; a rewrite does not count them again.
    uint32_t counted = 0;
    bool rewritten = false;
    bool ok = true;
    for (uint32_t block = 0; block < blocks && ok; ++block) {
        report_.LogStep(
            OperatorText(TextId::SectorWritePart, {std::to_string(block), std::to_string(blocks)}));
        // The device gets the flash address, while the payload is cut at the buffer position; the
        // two differ by the length of the sectors below FirstSector.
        const uint32_t address = offset + kWriteBlockSize * block;
        const auto payload =
            std::span(image_.Buffer).subspan(position + kWriteBlockSize * block, kWriteBlockSize);
        const std::vector<uint8_t> request = BuildRequest(command, sector, address, payload);
        if (AllErased(payload, image_.Map->ErasedByte)) {
            report_.WarnBlockOnlyFF();
        }
        const Outcome outcome =
            Exchange(request, reply.data(), StepTimeoutMs(&SectorMap::WriteTimeoutMs));
        if (outcome == Outcome::DoneBeforeUnseen && !rewritten) {
            // The block was written by a send whose reply never came whole, so nothing certain is
            // known of it: the sector is erased and written again from its first block, once.
            rewritten = true;
            report_.LogStep(OperatorText(TextId::SectorRewriteAfterLostReply,
                                         {std::to_string(block), std::to_string(sector)}));
            // Uses block before it is reset below: a lost reply at block 3 adds 5, one erase and
            // blocks 0 to 3.
            counters_.Retries += 2 + block;  // the erase, and the blocks up to this one again
            // If this erase fails, ok ends the loop at its next test and no block is sent to the
            // unerased sector. A second lost reply of this kind finds rewritten set and fails the
            // sector.
            ok = EraseSector(sector);
            block = static_cast<uint32_t>(-1);  // the loop's step makes it 0
            continue;
        }
        if (outcome == Outcome::Protected) {
            report_.LogStep(OperatorText(TextId::SectorWriteProtected));
        }
        ok = outcome == Outcome::Done || outcome == Outcome::Protected;
        // After a rewrite begun at block 3, counted is 3: blocks 0 to 2 pass without moving the
        // bar, and block 3 is the next to count. DoneBlocks thus stays within the sector's share
        // of TotalBlocks.
        if (ok && block >= counted) {
            ++counted;
            ++counters_.DoneBlocks;
            report_.ProgressStep();
        }
    }
    if (ok) {
        report_.LogStep(OperatorText(TextId::SectorWritten, {std::to_string(sector)}));
    } else {
        // These fields are what the last receive of a block write left, or zeros if there was
        // none. After a failed erase in a rewrite they still show the write's reply, because
        // EraseSector has a reply buffer of its own.
        const PacketHeader last = DecodeHeader(reply.data());
        report_.LogStep(OperatorText(TextId::SectorWriteError,
                                     {std::to_string(sector), std::to_string(last.Size),
                                      std::to_string(last.HeaderSize), std::to_string(last.Code),
                                      std::to_string(last.Sector), std::to_string(last.Address)}));
    }
    return ok;
}

bool SectorSteps::EraseOnlySector(uint16_t sector) {
    report_.LogStep(OperatorText(TextId::SectorOnlyErase, {std::to_string(sector)}));
    const uint32_t length = SectorLength(sector);
    if (!EraseSector(sector)) {
        return false;
    }
    // Counted after the erase succeeded or was passed over as protected. Without this step
    // BytesConsumed would lag behind the walk, and sectors behind the image would be taken for
    // data.
    counters_.BytesConsumed += length;
    counters_.DoneBlocks = static_cast<uint16_t>(counters_.DoneBlocks + length / kWriteBlockSize);
    report_.ProgressStep();
    return true;
}

}  // namespace korvalin
