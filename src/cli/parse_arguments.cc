/*
 * Turns the argument vector into one ParseOutcome by feeding elements to a Walk until a step
 * returns an outcome, and calls finish only if none does. Positional values are queued as views
 * and converted later, by a flag's action, an error or finish, so an empty value is not refused at
 * the moment it is met. The walk keeps pointers into the definition's argument vector, which
 * therefore has to stay unchanged while it runs.
 */
#include "cli/parse_arguments.h"

#include <optional>

#include "core/utf8.h"

namespace kestrola {

namespace {

// Only a long flag passes typed_name, the name without its dashes; offending then holds the same
// name with them.
UsageError unexpected_argument(std::string offending, ArgumentOrigin origin,
                               std::string typed_name = {}) {
  UsageError error;
  error.kind = UsageErrorKind::UnexpectedArgument;
  error.offending = std::move(offending);
  error.origin = origin;
  error.typed_name = std::move(typed_name);
  return error;
}

// For --help=x, offending is "x" and both lists hold "--help".
UsageError unexpected_value(std::string value, const ArgumentDefinition& flag) {
  UsageError error;
  error.kind = UsageErrorKind::UnexpectedValue;
  error.offending = std::move(value);
  error.arguments = {display_form(flag)};
  error.usage_flags = {display_form(flag)};
  return error;
}

UsageError missing_required(std::vector<std::string> missing) {
  UsageError error;
  error.kind = UsageErrorKind::MissingRequired;
  error.arguments = std::move(missing);
  return error;
}

UsageError empty_value(const ArgumentDefinition& argument) {
  UsageError error;
  error.kind = UsageErrorKind::EmptyValue;
  error.arguments = {display_form(argument)};
  return error;
}

struct PositionalValue {
  const ArgumentDefinition* argument;
  std::string_view value;
};

// The state of one walk. Each step returns the outcome when the element ends the walk.
class Walk {
 public:
  explicit Walk(const CommandDefinition& command) : command_(command) {
    for (const ArgumentDefinition& argument : command.arguments) {
      if (argument.is_positional())
        positionals_.push_back(&argument);
    }
  }

  std::optional<ParseOutcome> step(std::string_view element) {
    // After "--" even an element that looks like a flag is a value, so "-- --help" yields a file
    // named --help.
    if (trailing_)
      return positional(element);
    if (element == "--") {
      // This "--" takes no position itself; a second one is caught by the check above and counts
      // as a value.
      trailing_ = true;
      return std::nullopt;
    }
    if (element.starts_with("--"))
      return long_flag(element.substr(2));
    // A lone "-" is a value, not a flag. An empty element also goes on as a value and is refused
    // at conversion.
    if (element.size() > 1 && element.starts_with("-"))
      return short_cluster(element.substr(1));
    return positional(element);
  }

  ParseOutcome finish() {
    // Conversion has to come before the search for missing arguments, because it fills present_.
    // Returning its error first also means an empty path is reported as empty, not as missing.
    if (std::optional<UsageError> error = convert_pending())
      return Failed{std::move(*error)};
    std::vector<std::string> missing;
    for (const ArgumentDefinition* argument : positionals_) {
      if (argument->required && !is_present(*argument))
        missing.push_back(display_form(*argument));
    }
    if (!missing.empty())
      return Failed{missing_required(std::move(missing))};
    return Parsed{std::move(args_)};
  }

 private:
  std::optional<ParseOutcome> long_flag(std::string_view text) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // A name that is not UTF-8 cannot equal any long name, so the byte comparison below already
    // refuses it.
    for (const ArgumentDefinition& argument : command_.arguments) {
      if (!argument.is_flag() || argument.long_name != name)
        continue;
      // The test is for the sign, not for a value, so "--help=" is refused as well, with an empty
      // offending text.
      if (equals != std::string_view::npos)
        return fail(unexpected_value(decode_utf8_lossy(text.substr(equals + 1)), argument));
      return act(argument, FlagForm::Long);
    }
    std::string typed = decode_utf8_lossy(name);
    return fail(unexpected_argument("--" + typed, ArgumentOrigin::LongFlag, typed));
  }

  // Every character of a cluster either is a flag, whose action ends the walk, or ends it as an
  // error; so only the first character is ever looked at.
  ParseOutcome short_cluster(std::string_view cluster) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cluster.data());
    const std::size_t length = utf8_sequence_length(bytes, cluster.size());
    if (length == 0) {
      // With length 0 there is no first character to cut out, so the message shows the whole
      // cluster, decoded lossily.
      return fail(unexpected_argument("-" + decode_utf8_lossy(cluster), ArgumentOrigin::ShortFlag));
    }
    const std::string_view character = cluster.substr(0, length);
    // "-hx" asks for help whatever follows the h, while "-xh" is refused as "-x".
    if (const ArgumentDefinition* flag = find_short(character))
      return act(*flag, FlagForm::Short);
    return fail(unexpected_argument("-" + std::string(character), ArgumentOrigin::ShortFlag));
  }

  std::optional<ParseOutcome> positional(std::string_view element) {
    // Each positional takes one value. With file as the only positional, "a b" queues a and fails
    // on b as surplus, before finish is reached.
    if (next_position_ < positionals_.size()) {
      pending_.push_back({positionals_[next_position_], element});
      ++next_position_;
      return std::nullopt;
    }
    return fail(unexpected_argument(decode_utf8_lossy(element), ArgumentOrigin::SurplusValue));
  }

  const ArgumentDefinition* find_short(std::string_view character) const {
    for (const ArgumentDefinition& argument : command_.arguments) {
      // Flags without a short letter are passed over. As short_name is a single char, a character
      // of several bytes can match none.
      if (argument.is_flag() && argument.short_name != '\0' && character.size() == 1 &&
          character[0] == argument.short_name) {
        return &argument;
      }
    }
    return nullptr;
  }

  // A flag's action. Values given before it are converted first, and their failure wins over the
  // request.
  ParseOutcome act(const ArgumentDefinition& flag, FlagForm form) {
    // An empty path followed by --help therefore ends as the empty-value error, not as help.
    if (std::optional<UsageError> error = convert_pending())
      return Failed{std::move(*error)};
    // Whatever is not a version request becomes a help request, so a flag with a new action needs
    // its own branch here.
    if (flag.action == ArgumentAction::RequestVersion)
      return VersionRequested{form};
    return HelpRequested{form};
  }

  // An error of the element at hand ends the walk; a pending value's own failure is then of no
  // interest, as only the first error met is reported.
  ParseOutcome fail(UsageError error) {
    (void)convert_pending();
    return Failed{std::move(error)};
  }

  // Goes through the whole queue even after an error but returns only the first one. Clearing the
  // queue keeps a value from being converted twice.
  std::optional<UsageError> convert_pending() {
    std::optional<UsageError> first_error;
    for (const PositionalValue& pending : pending_) {
      if (pending.value.empty()) {
        if (!first_error)
          first_error = empty_value(*pending.argument);
        continue;
      }
      // This ties the id in the definition to the field in CliArgs. A positional with another id
      // would be marked present, but its value would be stored nowhere.
      if (pending.argument->id == "file")
        args_.file = std::string(pending.value);
      present_.push_back(pending.argument);
    }
    pending_.clear();
    return first_error;
  }

  bool is_present(const ArgumentDefinition& argument) const {
    for (const ArgumentDefinition* present : present_) {
      // Comparing addresses is enough, since present_ and positionals_ point at the same elements
      // of the definition.
      if (present == &argument)
        return true;
    }
    return false;
  }

  const CommandDefinition& command_;
  std::vector<const ArgumentDefinition*> positionals_;
  bool trailing_ = false;
  std::size_t next_position_ = 0;  // index into positionals_
  std::vector<PositionalValue> pending_;
  std::vector<const ArgumentDefinition*> present_;
  CliArgs args_;
};

}  // namespace

ParseOutcome parse_arguments(std::span<const std::string_view> arguments,
                             const CommandDefinition& command) {
  Walk walk(command);
  for (std::string_view element : arguments) {
    if (std::optional<ParseOutcome> outcome = walk.step(element))
      return std::move(*outcome);
  }
  return walk.finish();
}

}  // namespace kestrola
