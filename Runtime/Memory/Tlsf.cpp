// TEMP stub: replaced by the real implementation
