export type DocumentationEntry = {
  /** Also the element id of the entry's article. */
  id: string;
  title: string;
  subtitle: string;
  /** 4 to 9; the first four are shown as chips. */
  keywords: readonly string[];
  summary: string;
  /** 3 to 31 lines of "Cómo funciona". */
  details: readonly string[];
  /** 2 or 3 recommendations. */
  tips: readonly string[];
};

export type DocumentationBlock = {
  id: string;
  title: string;
  description: string;
  entries: readonly DocumentationEntry[];
};
