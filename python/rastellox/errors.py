"""RastelloError and the sentences of the library's status codes.

The library leaves a failure's code in one of two per-thread status words: the
colour word (read with GetLastColorConvertError: conversions, channels and most
adjustments) and the filter word (the convolution's ``status`` argument; also
written by brightness-contrast and the dithers, which no export reads back).  The
same number means different things in each, so each has its own table.  The
sentences are the library's own (``frame/status_codes.h``); a test keeps the two
copies equal.
"""

from __future__ import annotations

from typing import Dict, Optional, Tuple, Type

COLOR = "color"
FILTER = "filter"

COLOR_SENTENCES: Dict[int, str] = {
    0: "success",
    1: "the source image could not be copied",
    2: "the colour-space id is out of range or does not match the image's colour-space tag",
    3: "the 32-bit CMYK result could not be allocated",
    4: "an argument is missing, out of range or inconsistent with the image",
    6: "the progress dialog could not be created",
    7: "the parameter dialog is not available",
    8: "a channel image could not be converted, allocated or locked",
}

FILTER_SENTENCES: Dict[int, str] = {
    0: "success",
    1: "a memory block could not be allocated",
    8: "an argument or the image header is invalid",
    13: "the image's bit depth is not supported by this operation",
    17: "a memory block could not be locked",
    18: "the image is compressed or carries a colour-space tag",
    19: "the image has zero width or height",
    20: "the source depth cannot be dithered to the requested depth",
}

# Codes that say the caller's arguments or image were refused; the others say the
# operation could not be carried out (memory, locks, dialogs).
_ARGUMENT_CODES = {COLOR: {2, 4}, FILTER: {8, 13, 18, 19, 20}}


def sentence(family: str, status: int) -> str:
    """The library's sentence for ``status`` in the ``family`` status word."""
    table = COLOR_SENTENCES if family == COLOR else FILTER_SENTENCES
    return table.get(status, "unknown status")


class RastelloError(Exception):
    """A refused argument or a failed library operation.

    ``str(error)`` is the line the ``rastello`` tool prints for the same failure,
    ``"<command>: <sentence> (status N)"``.  Attributes:

    * ``command``: the tool's name of the operation (``"dither"``, ``"hue-saturation"``);
    * ``status``: the library's status code, or ``None`` when the arguments were
      refused before the library was called (the tool refuses those too, without a
      status, exiting 2);
    * ``family``: ``"color"`` or ``"filter"``, the status word the code was read
      from (``None`` with ``status``);
    * ``sentence``: the text between the command and the status.

    Catch :class:`RastelloError` for every failure, or the built-in base classes:
    :class:`ArgumentError` (also a :class:`ValueError`) for refused arguments,
    :class:`OperationError` (also a :class:`RuntimeError`) for operations that failed.
    """

    def __init__(self, command: str, sentence: str, status: Optional[int] = None,
                 family: Optional[str] = None) -> None:
        self.command = command
        self.sentence = sentence
        self.status = status
        self.family = family
        text = f"{command}: {sentence}"
        if status is not None:
            text += f" (status {status})"
        super().__init__(text)

    def __reduce__(self) -> Tuple[type, Tuple[str, str, Optional[int], Optional[str]]]:
        # Errors cross process boundaries in a Dask batch.
        return (type(self), (self.command, self.sentence, self.status, self.family))


class ArgumentError(RastelloError, ValueError):
    """The arguments or the image were refused."""


class OperationError(RastelloError, RuntimeError):
    """The operation could not be carried out."""


def from_status(command: str, family: str, status: int,
                detail: Optional[str] = None) -> RastelloError:
    """The error for a library status, worded as the tool words it."""
    kind: Type[RastelloError] = (
        ArgumentError if status in _ARGUMENT_CODES[family] else OperationError)
    return kind(command, detail if detail else sentence(family, status), status, family)


def refused(command: str, message: str) -> ArgumentError:
    """An argument refused before the library is called (no status)."""
    return ArgumentError(command, message)
