// TEMP stub
