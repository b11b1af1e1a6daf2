#include "cli/strip_styles.h"

namespace kestrola {

namespace {

// The states of a VT500-series parser that matter for deciding what is shown. Parameters and
// intermediates are not collected: every sequence is dropped whole, so the parser's separate
// parameter, intermediate and ignore states collapse into the one they all end from.
enum class State {
  Ground,
  Escape,              // after ESC
  EscapeIntermediate,  // ESC and intermediates, up to the final byte
  ControlSequence,     // CSI parameters and intermediates, up to the final byte
  CommandString,       // OSC: ends with BEL or ST
  ControlString,       // DCS (header and data), SOS, PM, APC: end with ST only
};

constexpr unsigned char kBell = 0x07;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

bool is_kept_control(unsigned char byte) {
  return byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r';
}

bool is_intermediate_byte(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

bool is_final_byte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

bool is_string(State state) {
  return state == State::CommandString || state == State::ControlString;
}

// The state after ESC followed by `byte` (0x20..0x7E).
State after_escape(unsigned char byte) {
  switch (byte) {
    case '[':
      return State::ControlSequence;
    case ']':
      return State::CommandString;
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      return State::ControlString;
    default:
      // Anything that is not an intermediate is the final byte of a short escape sequence; ESC \,
      // the string terminator, is one of those.
      return is_intermediate_byte(byte) ? State::EscapeIntermediate : State::Ground;
  }
}

}  // namespace

std::string strip_styles(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  State state = State::Ground;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);

    // ESC starts a new sequence from any state, ending a string or an unfinished sequence; CAN
    // and SUB cancel whatever was going on.
    if (byte == kEscape) {
      state = State::Escape;
      continue;
    }
    if (byte == kCancel || byte == kSubstitute) {
      state = State::Ground;
      continue;
    }

    if (byte >= 0x80) {
      // A byte of a UTF-8 character. Inside a string it is content. Sequences are made of ASCII
      // only, so one interrupted by a character is abandoned and the character shown.
      if (!is_string(state)) {
        state = State::Ground;
        out += c;
      }
      continue;
    }

    if (byte < 0x20) {
      // A terminal carries out C0 controls even in the middle of a sequence, and ignores them
      // inside strings, where BEL ends an OSC.
      if (state == State::CommandString && byte == kBell)
        state = State::Ground;
      else if (!is_string(state) && is_kept_control(byte))
        out += c;
      continue;
    }

    if (byte == kDelete)
      continue;

    switch (state) {
      case State::Ground:
        out += c;
        break;
      case State::Escape:
        state = after_escape(byte);
        break;
      case State::EscapeIntermediate:
        if (!is_intermediate_byte(byte))
          state = State::Ground;
        break;
      case State::ControlSequence:
        if (is_final_byte(byte))
          state = State::Ground;
        break;
      case State::CommandString:
      case State::ControlString:
        break;
    }
  }
  return out;
}

}  // namespace kestrola
