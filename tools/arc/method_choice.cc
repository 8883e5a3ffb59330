/*
 * Finds which of four encodings is smallest for a member's data and produces it. RLE90 runs first
 * and its output feeds both the squeeze and the LZW measure, so one reading sizes everything.
 * EncodeMember does this with the whole input in memory; for a larger one PlanMember measures
 * piece by piece, then WritePlannedMember reads again and encodes by the plan. ChooseMethod
 * decides in both cases, so both must count the same bytes, the crunched data's lead byte
 * included.
 */
#include "arc/method_choice.h"

#include <memory>

#include "arc/arc_archive.h"
#include "arc/crc16.h"
#include "arc/lzw_dynamic.h"
#include "arc/rle90.h"
#include "arc/squeeze.h"

namespace hpw::arc {
namespace {

// A pass over the input: every piece, with its CRC and size taken.
struct InputPass {
  RawInput Input;
  std::string Piece;
  uint16_t Crc = 0;
  uint64_t Size = 0;
};

bool StartPass(InputPass* pass, size_t piece) {
  // A buffer of 0 bytes could only give empty reads, which the callers of NextPiece take for the
  // end of the input.
  pass->Piece.resize(piece > 0 ? piece : 1);
  pass->Crc = 0;
  pass->Size = 0;
  return pass->Input.Rewind(pass->Input.Context);
}

// The next piece in *bytes; empty at the end. False when reading failed.
bool NextPiece(InputPass* pass, std::string_view* bytes) {
  // The view given back points into Piece, so it holds only until the next call.
  size_t got = 0;
  if (!pass->Input.Read(pass->Input.Context, pass->Piece.data(), pass->Piece.size(), &got))
    return false;
  *bytes = std::string_view(pass->Piece.data(), got);
  pass->Crc = Crc16(*bytes, pass->Crc);
  pass->Size += got;
  return true;
}

// The stages the chosen method's data goes through on the second pass.
struct DataWriter {
  DataOutput Output;
  uint8_t Method = 0;
  RleEncoder Runs;
  SqueezeEncoder Squeeze;
  std::unique_ptr<LzwEncoder> Lzw;
  std::string Packed, Coded;
  uint64_t Written = 0;
  bool Failed = false;
};

void Emit(DataWriter* writer, std::string_view bytes) {
  // Failed sticks: the encoders may run on, but nothing more reaches the output after a gap.
  if (writer->Failed || bytes.empty()) return;
  writer->Written += bytes.size();
  if (!writer->Output.Write(writer->Output.Context, bytes)) writer->Failed = true;
}

// Hands packed bytes (RLE90 output) to the method's last stage.
void EmitPacked(DataWriter* writer, bool end) {
  // Emptied first, so that a squeeze table already sent from Coded is not sent twice.
  writer->Coded.clear();
  if (writer->Method == kMethodPacked) {
    Emit(writer, writer->Packed);
    return;
  }
  if (writer->Method == kMethodSqueezed) {
    SqueezeEncodePiece(&writer->Squeeze, writer->Packed, &writer->Coded);
    if (end) SqueezeEncodeEnd(&writer->Squeeze, &writer->Coded);
  } else {
    LzwEncodePiece(writer->Lzw.get(), writer->Packed, &writer->Coded);
    if (end) LzwEncodeEnd(writer->Lzw.get(), &writer->Coded);
  }
  Emit(writer, writer->Coded);
}

void WritePiece(DataWriter* writer, std::string_view raw) {
  if (writer->Method == kMethodStored) {
    Emit(writer, raw);
    return;
  }
  writer->Packed.clear();
  RleEncodePiece(&writer->Runs, raw, &writer->Packed);
  EmitPacked(writer, false);
}

void WriteEnd(DataWriter* writer) {
  if (writer->Method == kMethodStored) return;
  writer->Packed.clear();
  RleEncodeEnd(&writer->Runs, &writer->Packed);
  EmitPacked(writer, true);
}

}  // namespace

uint8_t ChooseMethod(uint64_t stored, uint64_t packed, uint64_t squeezed, uint64_t crunched) {
  // Sizes of 100, 90, 90 and 95 give squeezed, as packed must beat it outright; with 80 for both
  // squeezed and crunched, crunched is taken. Empty input is stored, since 0 is at most any size.
  if (stored <= packed && stored <= squeezed && stored <= crunched) return kMethodStored;
  if (packed < squeezed && packed < crunched) return kMethodPacked;
  if (squeezed < crunched) return kMethodSqueezed;
  return kMethodCrunched;
}

EncodedMember EncodeMember(std::string_view raw) {
  EncodedMember member;
  member.Crc = Crc16(raw);
  member.OriginalSize = static_cast<uint32_t>(raw.size());
  std::string packed = RleEncode(raw);
  std::string crunched(1, static_cast<char>(kCrunchBitsByte));
  crunched += LzwEncode(packed, LzwEncodeOptions{});
  // The squeezed data is only measured here and made below if chosen. All sizes are taken before
  // packed or crunched is moved away.
  member.Method = ChooseMethod(raw.size(), packed.size(), SqueezedSize(packed), crunched.size());
  switch (member.Method) {
    case kMethodStored: member.Data = std::string(raw); break;
    case kMethodPacked: member.Data = std::move(packed); break;
    case kMethodSqueezed: member.Data = SqueezeEncode(packed); break;
    default: member.Data = std::move(crunched); break;
  }
  return member;
}

StreamStatus PlanMember(RawInput input, size_t piece, MemberPlan* plan, std::string* kept,
                        size_t keep_limit) {
  InputPass pass;
  pass.Input = input;
  if (!StartPass(&pass, piece)) return StreamStatus::kReadFailed;
  RleEncoder runs;
  SqueezeCounts counts{};
  auto lzw = std::make_unique<LzwEncoder>();
  StartLzwEncoder(lzw.get(), LzwEncodeOptions{});
  std::string packed, coded;  // only their sizes count, but for the kept data
  uint64_t packed_size = 0;
  bool keeping = kept != nullptr;
  if (keeping) {
    // Room for all of it at once: growing by steps would leave the heap
    // holding the steps.
    kept->reserve(keep_limit);
    kept->assign(1, static_cast<char>(kCrunchBitsByte));
  }
  auto keep_coded = [&]() {
    if (!keeping) return;
    // Once false, keeping stays false, so a later small piece cannot follow a gap. With a limit of
    // 10, 8 bytes kept and 3 more coming, everything is dropped.
    keeping = kept->size() + coded.size() <= keep_limit;
    if (keeping) {
      kept->append(coded);
    } else {
      kept->clear();
    }
  };
  auto take_packed = [&]() {
    packed_size += packed.size();
    CountSqueezeSymbols(packed, &counts);
    coded.clear();
    LzwEncodePiece(lzw.get(), packed, &coded);
    keep_coded();
    packed.clear();
  };
  for (;;) {
    std::string_view bytes;
    if (!NextPiece(&pass, &bytes)) return StreamStatus::kReadFailed;
    if (bytes.empty()) break;
    RleEncodePiece(&runs, bytes, &packed);
    take_packed();
  }
  // The run stage ends first, because what it still gives has to pass through the LZW encoder
  // before that one is ended in turn.
  RleEncodeEnd(&runs, &packed);
  take_packed();
  coded.clear();
  LzwEncodeEnd(lzw.get(), &coded);
  keep_coded();
  // The plan is filled only from here on, so a failed reading leaves it as it was.
  plan->CrunchedKept = keeping;
  // The 1 is the lead byte, which did not go through the encoder.
  uint64_t crunched_size = 1 + lzw->Written;
  uint64_t squeezed_size = SqueezedSize(counts);
  plan->Method = ChooseMethod(pass.Size, packed_size, squeezed_size, crunched_size);
  plan->Crc = pass.Crc;
  plan->PackedCounts = counts;
  plan->OriginalSize = pass.Size;
  switch (plan->Method) {
    case kMethodStored: plan->DataSize = pass.Size; break;
    case kMethodPacked: plan->DataSize = packed_size; break;
    case kMethodSqueezed: plan->DataSize = squeezed_size; break;
    default: plan->DataSize = crunched_size; break;
  }
  return StreamStatus::kOk;
}

StreamStatus WritePlannedMember(RawInput input, const MemberPlan& plan, size_t piece,
                                DataOutput output) {
  InputPass pass;
  pass.Input = input;
  DataWriter writer;
  writer.Output = output;
  writer.Method = plan.Method;
  if (plan.Method == kMethodSqueezed) {
    // The table of the first pass's counts: a file that changed since is
    // caught by its CRC at the end.
    StartSqueezeEncoder(&writer.Squeeze, plan.PackedCounts, &writer.Coded);
    Emit(&writer, writer.Coded);
  }
  if (plan.Method == kMethodCrunched) {
    writer.Lzw = std::make_unique<LzwEncoder>();
    StartLzwEncoder(writer.Lzw.get(), LzwEncodeOptions{});
    // Sent through Emit so that Written includes it, as DataSize does.
    Emit(&writer, std::string_view("\x0C", 1));
  }
  // The output may already hold the squeeze table or the lead byte, so kReadFailed does not mean
  // that nothing was written.
  if (!StartPass(&pass, piece)) return StreamStatus::kReadFailed;
  for (;;) {
    std::string_view bytes;
    if (!NextPiece(&pass, &bytes)) return StreamStatus::kReadFailed;
    if (bytes.empty()) break;
    WritePiece(&writer, bytes);
    if (writer.Failed) return StreamStatus::kWriteFailed;
  }
  WriteEnd(&writer);
  if (writer.Failed) return StreamStatus::kWriteFailed;
  // The data's length is compared too: StreamSource puts a header with DataSize in front of the
  // data, and another length would make that header wrong.
  if (pass.Crc != plan.Crc || pass.Size != plan.OriginalSize || writer.Written != plan.DataSize)
    return StreamStatus::kChanged;
  return StreamStatus::kOk;
}

}  // namespace hpw::arc
