;;; Uruchomienie programów Tervo_K V17
;;; Nie modyfikowaæ poni¿szych wierszy!

(progn (cond ((findfile "TvkV17.vlx")
              (vl-load-all (findfile "TvkV17.vlx"))
              (tvk_init)
             )
             (T (prompt "\nNie odnaleziono pliku \"TvkV17.vlx\"!")))
)

;;; Poni¿ej mo¿na w³¹czyæ inne programy
