#pragma once
// Whether a read met corrupt data. The reader reports the corruption and reads nothing further,
// so a class whose fields broke off part-way can tell and fall back to what it trusts. Any thread
// that runs the transfer.

/// True when `transfer` reads and its reader was flagged out of range; false for every other kind.
template<class TransferFunction>
bool TransferReadWasCorrupt(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        return transfer.GetCache().IsOutOfRange();
    else
    {
        (void)transfer;
        return false;
    }
}
