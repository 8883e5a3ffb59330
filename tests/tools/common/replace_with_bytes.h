// A re-pack as the archivers make it, with the new archive's bytes given:
// what the tests of the replace protocol put in a bundle's place.
#pragma once

#include <string>
#include <string_view>

#include "common/bundle_replace.h"
#include "common/whole_file.h"

namespace hpw::testing {

// Replaces host_target with bytes through ReplaceBundle. When old_bytes is
// given, the old archive is read whole first, through the replace's own
// descriptor, as a re-packer reads the members it keeps.
inline tool::BundleOutcome ReplaceWithBytes(const std::string& host_target,
                                            const tool::BundleHandOff& hand_off,
                                            std::string_view bytes,
                                            std::string* old_bytes = nullptr) {
  using namespace hpw::tool;
  return ReplaceBundle(
      host_target, hand_off, [&](const OldArchive& old, const NewArchive& out, std::string* why) {
        if (old_bytes != nullptr) {
          old_bytes->clear();
          if (old.Handle >= 0 && !ReadAllFrom(old.Handle, host_target, old_bytes, why))
            return false;
        }
        return WriteToArchive(out, bytes, why);
      });
}

inline bool Succeeded(const tool::BundleOutcome& outcome) {
  return outcome.Outcome == handoff::ArchiverOutcome::kPlaced;
}

}  // namespace hpw::testing
