// A fixture of the three-way-read check: one call of a two-way reader,
// one of its three-way form, and a comment naming the former.
int Qualifiers(const void* wf, void* out) {
  // KELT_ReadMatchingQualifier(wf, 1, out) would not tell "none" from "unread".
  if (KELT_ReadMatchingQualifierEx(wf, 1, out) < 0) return -1;
  return KELT_ReadMatchingQualifier(wf, 2, out) ? 1 : 0;
}
